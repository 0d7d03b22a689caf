// The main window from a click on a settings page in the sidebar to that
// page's first painted frame, for every settings page built here (the
// Dictionary with 100 words). Aims: under 50 ms, under 80 ms for Reader (its
// voice cards and flags) and Your voice.
// Offscreen: build/bench/bench_SettingsPagesBench
#include "SidebarOpen.h"
#include "WidgetBenchMain.h"
#include "audio/Recorder.h"
#include "cleanup/ModeStore.h"
#include "engine/VoiceTuning.h"
#include "engine/VoiceTuningView.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/ModifierTapMonitor.h"
#include "mainwindow/CleanupPane.h"
#include "mainwindow/DictationPane.h"
#include "mainwindow/DictionaryPane.h"
#include "mainwindow/GeneralPane.h"
#include "mainwindow/InstructionsPane.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/ModesPane.h"
#include "mainwindow/ReaderPane.h"
#include "mainwindow/TranslationPane.h"
#include "platform/Platform.h"
#include "reader/FlagMagnifierHover.h"
#include "reader/ReadAloudStore.h"
#include "reader/VoiceAudition.h"
#include "reader/VoicePicker.h"
#include "state/AppState.h"
#include "stores/DictionaryStore.h"
#include "stores/HistoryStore.h"
#include "support/Defaults.h"
#include "translation/LanguageTableView.h"
#include "translator/TranslationCatalog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Times, offscreen, how long the main window takes to go from a sidebar click on a settings page
// to that page's first painted frame, one benchmark per page. Setting keeps every store in a
// temporary folder, fills them with 20 readings and 100 dictionary words, and shows a
// MainWindowView whose page factory is build(), so each page is made from these stores. The first
// benchmark creates the Setting through setting(), and every later benchmark reuses it.
// clickToPaint goes back to the Dashboard, clicks the wanted page and reports the time to its
// first frame as manual time.
struct Setting {
    QTemporaryDir folder;
    // Members are built in declaration order, so folder must stay first: every store takes a path
    // inside it, and history and modes need defaults built before them.
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    HistoryStore history{folder.filePath(QStringLiteral("data")), defaults};
    ReadAloudStore readings{folder.filePath(QStringLiteral("data"))};
    DictionaryStore words{folder.filePath(QStringLiteral("data")), nullptr};
    ModeStore modes{defaults};
    HotkeyManager grabs;
    TranslationCatalog catalog{TranslationCatalog::Services::standard()};
    VoiceTuning tuning{std::make_unique<Recorder>(), {}};
    // The pages are timed, not the samples: an audition plays nothing.
    VoiceAudition audition{[](const QString&, const QString&) { return QtFuture::makeReadyFuture(); }};
    FlagMagnifierHover flagHover;
    AppState app;
    std::unique_ptr<MainWindowView> view;

    // The stores are filled before the view is built, so every page it builds sees the 20 readings
    // and 100 words from its first paint.
    Setting() {
        for (int i = 0; i < 20; ++i)
            readings.add(QStringLiteral("Word%1").arg(i), QStringLiteral("sounds like %1").arg(i));
        for (int i = 0; i < 100; ++i)
            words.add(QStringLiteral("Name%1").arg(i), {QStringLiteral("nay me %1").arg(i)});
        // The factory captures this, so every pane the view asks for comes from build() below with
        // this Setting's stores.
        view = std::make_unique<MainWindowView>(
            app, [this](MainWindowPane pane) { return build(pane); }, true);
        view->resize(1180, 780);
        view->show();
        // Events are processed for 50 ms, 5 ms at a time, so the window's first show and paint are
        // done before any click is timed.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Each case returns a freshly made page wired to this Setting's members; any pane not listed
    // gets the view's title page.
    QWidget* build(MainWindowPane pane) {
        switch (pane) {
        case MainWindowPane::Dictation:
            return new DictationPane(
                defaults, grabs, [] {}, false);
        case MainWindowPane::Cleanup: {
            CleanupPane::Services services;
            services.defaults = &defaults;
            services.history = &history;
            return new CleanupPane(services);
        }
        case MainWindowPane::General: {
            GeneralPane::Services services;
            services.defaults = &defaults;
            services.later = DelayedCalls::timers();
            return new GeneralPane(services);
        }
        case MainWindowPane::Reader: {
            ReaderPane::Services services;
            services.defaults = &defaults;
            services.readings = &readings;
            // The Reader page gets a callback rather than a picker, so the page decides when to
            // build it; each picker uses this Setting's silent audition and its single flag hover.
            services.voicePicker = [this] {
                return new VoicePicker(VoicePicker::Services::standard(audition, flagHover));
            };
            return new ReaderPane(services);
        }
        case MainWindowPane::Dictionary: {
            DictionaryPane::Services services;
            services.defaults = &defaults;
            services.store = &words;
            return new DictionaryPane(services);
        }
        case MainWindowPane::Modes: {
            ModesPane::Services services;
            services.defaults = &defaults;
            services.store = &modes;
            return new ModesPane(services);
        }
        case MainWindowPane::Translation: {
            TranslationPane::Services services;
            services.defaults = &defaults;
            services.catalog = &catalog;
            // The keys are passed to the page as their string names, in the order offerable()
            // gives them.
            for (ModifierTapMonitor::Key key : ModifierTapMonitor::offerable())
                services.offerableKeys << ModifierTapMonitor::toString(key);
            services.languageTable = [] { return new LanguageTableView; };
            return new TranslationPane(services);
        }
        case MainWindowPane::Instructions:
            return new InstructionsPane(defaults);
        case MainWindowPane::Voice:
            return new VoiceTuningView(tuning);
        default:
            return MainWindowView::titlePage(pane);
        }
    }
};

// Made by the first benchmark and kept for the rest; main() lets go of it
// before the application and the platform, whose objects its window uses.
std::unique_ptr<Setting> shared;

// The first call builds the window; every later call returns the same one, so pages after the
// first are timed in a window that is already shown and warm.
Setting& setting() {
    if (!shared)
        shared = std::make_unique<Setting>();
    return *shared;
}

// One timed click per iteration. Failing either the return to the Dashboard or the page itself
// skips the whole benchmark, not just that repetition.
void clickToPaint(benchmark::State& bench, MainWindowPane pane) {
    Setting& s = setting();
    for (auto _ : bench) {
        // Back on the Dashboard first, so that the click opens its page afresh.
        if (s.view->pane() != MainWindowPane::Dashboard
            && !SidebarOpen::toFirstFrame(*s.view, MainWindowPane::Dashboard)) {
            bench.SkipWithError("the Dashboard did not paint within 5 s of the click");
            return;
        }
        // took is empty when the page did not paint in time; otherwise it holds the time from the
        // click to the first frame.
        const auto took = SidebarOpen::toFirstFrame(*s.view, pane);
        if (!took) {
            bench.SkipWithError("the page did not paint within 5 s of the click");
            return;
        }
        // SetIterationTime takes seconds. Unit(kMillisecond) only changes how the result is shown,
        // so a 40 ms paint is passed as 0.04 and printed as 40 ms.
        bench.SetIterationTime(std::chrono::duration<double>(*took).count());
    }
}

// Every page uses the same setup: one iteration per repetition, 20 repetitions, and only the
// aggregates reported.
BENCHMARK_CAPTURE(clickToPaint, Dictation, MainWindowPane::Dictation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Modes, MainWindowPane::Modes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Reader, MainWindowPane::Reader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Translation, MainWindowPane::Translation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Cleanup, MainWindowPane::Cleanup)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Dictionary, MainWindowPane::Dictionary)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Voice, MainWindowPane::Voice)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, Instructions, MainWindowPane::Instructions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(clickToPaint, General, MainWindowPane::General)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->DisplayAggregatesOnly(true);

} // namespace

// The callback drops the shared Setting, closing its window and pages, while the application and
// platform it uses still exist.
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv, [] { shared.reset(); });
}
