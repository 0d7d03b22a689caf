// A phone's receipt with 1,000 notes in the inbox and the Dashboard open on
// them: from the last byte of a one-note frame to the last byte of the
// receipt at the phone, through the real link, the real inbox on its file and the real
// Dashboard, which follows every arrival. Aim: median under 10 ms.
// The Dashboard opened with a click in the sidebar while 200 long notes wait
// (499, 501 and 50,001 characters each): the time from the click to the
// page's first frame (aim: median and p90 under 200 ms), and the longest
// stall of the GUI thread from the click until the rows the page makes at
// first are all made and laid out (aim: max under 50 ms), the machine's own
// pauses taken out.
// The Dashboard over a full history (500 dictations) and a long inbox (1,000
// notes of 501 characters, or 5,000 of 80), a user's round over it: a click
// on the Dashboard while 10 notes arrive, a scroll to the end, the window
// narrowed to 480 px and widened back to 1,270 px, and a click on the
// Dashboard after the look was switched to Dark or Light. Each step's
// longest GUI stall, the machine's own pauses taken out (aim: max under
// 50 ms each), and the memory the program holds with the Dashboard open.
// Offscreen or under the desktop harness: build/bench/bench_PhoneDashboardBench
#include "BenchInbox.h"
#include "BenchRun.h"
#include "GuiStallWatch.h"
#include "MachinePauses.h"
#include "SidebarOpen.h"
#include "looks/Appearance.h"
#include "mainwindow/DashboardPane.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RecentDictationRow.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/Defaults.h"
#include "support/FakeNoteTarget.h"
#include "support/FakePhoneNotesInbox.h"
#include "support/PhoneClient.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kNotesHeld = 1000;
const QString kPhone = QStringLiteral("bench-phone");

// Sends `frame` and answers the time from its last byte to the whole receipt;
// zero when no receipt came.
std::chrono::nanoseconds timeToReceipt(quint16 port, const QByteArray& frame) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    for (qsizetype sent = 0; sent < frame.size();) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    const auto lastByte = std::chrono::steady_clock::now();
    // The receipt is whole once its announced length has arrived; the link
    // closes the connection afterwards, in its own time.
    QByteArray receipt;
    const auto whole = [&receipt] {
        return receipt.size() > 4 && receipt.size() >= 4 + qsizetype(qFromBigEndian<quint32>(receipt.constData()));
    };
    char chunk[256];
    for (ssize_t n; !whole() && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        receipt.append(chunk, n);
    const auto received = std::chrono::steady_clock::now();
    ::close(fd);
    return whole() ? received - lastByte : std::chrono::nanoseconds{};
}

// Sends a frame while this thread serves the link; the time to its receipt.
std::chrono::nanoseconds exchange(PhoneLink& link, const QByteArray& frame) {
    QFuture<std::chrono::nanoseconds> sent =
        QtConcurrent::run([port = link.port(), frame] { return timeToReceipt(port, frame); });
    while (!sent.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return sent.result();
}

void FrameToReceipt1000NotesDashboardOpen(benchmark::State& state) {
    BenchInbox phones(kPhone);
    const TempFolder& folder = phones.folder;
    Defaults& defaults = phones.defaults;
    PhoneInbox& inbox = phones.inbox;
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
    link.start();

    StatsStore stats(folder.file(QStringLiteral("data")));
    HistoryStore history(folder.file(QStringLiteral("data")), defaults);
    DashboardServices services = DashboardServices::standard(stats, history, inbox, nullptr);
    services.defaults = &defaults;
    DashboardPane dashboard(services);
    dashboard.resize(900, 700);
    dashboard.show();

    // The inbox fills through the link, as from the phone, and the page catches up.
    if (exchange(link, PhoneClient::frame(PhoneClient::batch(kNotesHeld, kPhone))).count() == 0
        || inbox.notes().size() != kNotesHeld) {
        state.SkipWithError("the phone's first notes were not received");
        return;
    }
    const auto settle = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    settle();

    std::vector<double> milliseconds;
    for (auto _ : state) {
        const int number = kNotesHeld + int(milliseconds.size());
        const std::chrono::nanoseconds took = exchange(link, PhoneClient::frame(PhoneClient::batch(1, kPhone, number)));
        if (took.count() == 0) {
            state.SkipWithError("no receipt");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        milliseconds.push_back(std::chrono::duration<double, std::milli>(took).count());
        // Phones send seconds apart: the page finishes its update in between.
        settle();
    }
    // The page followed the arrivals: the newest note leads its list.
    const QString newest = QStringLiteral("note number %1").arg(kNotesHeld + int(milliseconds.size()) - 1);
    const auto shows = [&] {
        const QList<QWidget*> rows = dashboard.phoneRows();
        auto* first = rows.isEmpty() ? nullptr : qobject_cast<PhoneNoteRow*>(rows.constFirst());
        return first && first->text()->text() == newest;
    };
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shows() && std::chrono::steady_clock::now() < listed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!shows()) {
        state.SkipWithError("the Dashboard did not list the newest note");
        return;
    }
    BenchRun::reportSpread(state, milliseconds);
}
BENCHMARK(FrameToReceipt1000NotesDashboardOpen)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

constexpr int kLongNotes = 200;
constexpr int kOpens = 20;
// How long the page is watched after its first rows are made: their layout
// and paint follow.
constexpr std::chrono::milliseconds kAfterRows{300};
constexpr std::chrono::seconds kRowsDeadline{10};

// Turns the event loop for `span`.
void turnFor(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A dictated note of `length` characters: sentences cut where the length ends.
QString dictated(int number, qsizetype length) {
    const QString sentence =
        QStringLiteral("Note %1: ask the garage to look at the brakes again before the long drive on Friday. ")
            .arg(number);
    return sentence.repeated(int(length / sentence.size()) + 1).first(length);
}

// `count` phone notes of `length` characters, a minute and a half apart, half
// of them cleaned (with the phone's wording kept beside them).
QList<PhoneNote> longNotes(int count, qsizetype length, const QDateTime& now) {
    QList<PhoneNote> notes;
    for (int i = 0; i < count; ++i) {
        PhoneNote note{QUuid::createUuid(), {}, dictated(i, length), now.addSecs(-90 * i), 60, {}, {}, {}, {}};
        if (i % 2 == 0) {
            note.original = dictated(i, length).toLower();
            note.cleanedBy = QStringLiteral("Notes");
        }
        notes.append(note);
    }
    return notes;
}

// The main window over stores of its own, opened on the Dashboard.
struct DashboardWindow {
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    StatsStore stats{folder.file(QStringLiteral("data"))};
    HistoryStore history{folder.file(QStringLiteral("data")), defaults};
    FakePhoneNotesInbox inbox;
    FakeNoteTarget target;
    AppState app;
    std::unique_ptr<MainWindowView> view;

    // Puts `notes` in the inbox and opens the window at `size`.
    void open(const QList<PhoneNote>& notes, QSize size) {
        inbox.accept(notes);
        inbox.setJustArrived(0);
        target.pinned = NoteTarget::kNotesIdentifier;
        target.appName = QStringLiteral("Notes");
        stats.setTotals({123456, 2000, 40000});
        view = std::make_unique<MainWindowView>(
            app,
            [this](MainWindowPane pane) -> QWidget* {
                if (pane != MainWindowPane::Dashboard)
                    return MainWindowView::titlePage(pane);
                DashboardServices services = DashboardServices::standard(stats, history, inbox, &target);
                services.defaults = &defaults;
                return new DashboardPane(services);
            },
            true);
        view->resize(size);
        view->show();
        turnFor(std::chrono::milliseconds(300));
    }
};

// The main window over an inbox of kLongNotes notes of one length on the
// Dashboard.
struct LongNotesWindow : DashboardWindow {
    explicit LongNotesWindow(qsizetype length) {
        open(longNotes(kLongNotes, length, QDateTime::currentDateTime()), QSize(1180, 780));
    }

    // Whether the Dashboard on screen has made the rows near the screen and
    // measured the others.
    bool rowsMade() const {
        auto* pane = qobject_cast<DashboardPane*>(view->page());
        return pane && !pane->phoneRows().isEmpty() && !pane->hasWork();
    }
};

// What a run of the benchmark reports of each open.
enum class Figure { ClickToFirstFrame, LongestStall };

void DashboardOpenWith200LongNotes(benchmark::State& state, Figure figure) {
    LongNotesWindow window(state.range(0));
    const MachinePauses pauses;
    GuiStallWatch watch(pauses);
    std::vector<double> frames;
    std::vector<double> stalls;
    qint64 seenWorst = 0;
    for (auto _ : state) {
        // From another page, as a user comes back to the Dashboard.
        if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::General)) {
            state.SkipWithError("the General page did not paint");
            return;
        }
        turnFor(std::chrono::milliseconds(100));
        watch.start();
        const std::optional<std::chrono::nanoseconds> frame =
            SidebarOpen::toFirstFrame(*window.view, MainWindowPane::Dashboard);
        if (!frame) {
            state.SkipWithError("the Dashboard did not paint within 5 s of the click");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!window.rowsMade() && clock.elapsed() < std::chrono::milliseconds(kRowsDeadline).count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!window.rowsMade()) {
            state.SkipWithError("the Dashboard did not make its first rows within 10 s");
            return;
        }
        turnFor(kAfterRows);
        watch.stop();
        const GuiStallWatch::Stall stall = watch.longest();
        seenWorst = std::max(seenWorst, stall.seen);
        frames.push_back(std::chrono::duration<double, std::milli>(*frame).count());
        stalls.push_back(double(stall.own));
        qInfo("open %d: first frame after %.1f ms, longest stall of the program's own %lld ms, as seen %lld ms",
              int(frames.size()), frames.back(), stall.own, stall.seen);
        state.SetIterationTime(figure == Figure::ClickToFirstFrame ? frames.back() / 1000.0
                                                                   : double(stall.own) / 1000.0);
    }
    BenchRun::reportSpread(state, figure == Figure::ClickToFirstFrame ? frames : stalls);
    if (figure == Figure::LongestStall)
        state.counters["seen_max_ms"] = double(seenWorst);
}
// Notes just under and over the length a row shows, and very long ones.
void overNoteLengths(benchmark::internal::Benchmark* bench) {
    bench->Arg(499)->Arg(501)->Arg(50'001)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(DashboardOpenWith200LongNotes, clickToFirstFrame, Figure::ClickToFirstFrame)->Apply(overNoteLengths);
BENCHMARK_CAPTURE(DashboardOpenWith200LongNotes, longestStall, Figure::LongestStall)->Apply(overNoteLengths);

// The steps of a user's round over the full Dashboard, in the order they come.
enum class Step { Click, ScrollToEnd, Narrow, Wide, LookSwitched, Count };
constexpr int kSteps = int(Step::Count);
constexpr int kRounds = 8;
constexpr int kHistoryEntries = 500;
constexpr int kArrivals = 10;
constexpr std::chrono::milliseconds kArrivalEvery{15};
constexpr QSize kWide{1270, 780};
// Asked of the window as a user drags its edge: it stops at its least width.
constexpr QSize kNarrow{480, 780};
// A step is over once the page has not changed for this long.
constexpr std::chrono::milliseconds kQuiet{300};
constexpr std::chrono::seconds kStepDeadline{120};

// A dictation of the history: one to four sentences, every fifth translated.
HistoryEntry dictation(int number, const QDateTime& now) {
    static const std::array<QString, 4> kSentences = {
        QStringLiteral("Please move the review to Thursday afternoon and tell the team. "),
        QStringLiteral("The invoice for March is attached, with the two corrections you asked for. "),
        QStringLiteral("Remember to water the plants. "),
        QStringLiteral("Could we talk about the budget for the next quarter before the board meets on Monday? "),
    };
    static const std::array<QString, 4> kApps = {QStringLiteral("Mail"), QStringLiteral("Terminal"), QString(),
                                                 QStringLiteral("Text Editor")};
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = now.addSecs(-600 * number);
    entry.app = kApps.at(size_t(number) % kApps.size());
    for (int sentence = 0; sentence <= number % 4; ++sentence)
        entry.text += kSentences.at(size_t(number + sentence) % kSentences.size());
    if (number % 5 == 0) {
        entry.original = QStringLiteral("Nos vemos el jueves a las tres, numero %1.").arg(number);
        entry.originalLanguage = QStringLiteral("es");
        entry.translatedTo = QStringLiteral("en");
    }
    return entry;
}

// The program's memory in MiB, as the system counts what it holds in RAM.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The main window on the Dashboard over a full history and `notes` phone
// notes of `length` characters, half of them cleaned.
struct FullHistoryWindow : DashboardWindow {
    int arrived = 0;

    FullHistoryWindow(int notes, qsizetype length) {
        const QDateTime now = QDateTime::currentDateTime();
        QList<HistoryEntry> entries;
        for (int i = 0; i < kHistoryEntries; ++i)
            entries.append(dictation(i, now));
        history.setEntries(entries);
        open(longNotes(notes, length, now), kWide);
    }

    DashboardPane* pane() const { return qobject_cast<DashboardPane*>(view->page()); }

    // What the page shows, as far as a change of it tells that work goes on.
    QList<qint64> looks() const {
        DashboardPane* dashboard = pane();
        if (!dashboard)
            return {};
        return {dashboard->phoneRows().size(),           dashboard->recentRows().size(),
                dashboard->widget()->height(),           dashboard->widget()->width(),
                dashboard->verticalScrollBar()->value(), dashboard->verticalScrollBar()->maximum()};
    }

    // Turns the event loop until the page has stayed the same for kQuiet and
    // `done` holds; `keep` runs at each look, as a user keeps at a step.
    bool settle(
        const std::function<bool()>& done = [] { return true; }, const std::function<void()>& keep = [] {}) {
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer still;
        still.start();
        QList<qint64> last = looks();
        while (clock.elapsed() < std::chrono::milliseconds(kStepDeadline).count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            keep();
            const QList<qint64> now = looks();
            if (now != last || !done()) {
                last = now;
                still.restart();
            } else if (still.elapsed() >= kQuiet.count()) {
                return true;
            }
        }
        return false;
    }

    // Whether the page's first phone row is the newest note.
    bool leadsWithNewest() const {
        const QList<QWidget*> rows = pane() ? pane()->phoneRows() : QList<QWidget*>();
        auto* first = rows.isEmpty() ? nullptr : qobject_cast<PhoneNoteRow*>(rows.constFirst());
        return first && first->note().id == inbox.notes().constFirst().id;
    }

    // Whether the last row of the page is the oldest dictation's, on screen.
    bool showsTheLastDictation() const {
        const QList<RecentDictationRow*> rows = pane() ? pane()->recentRows() : QList<RecentDictationRow*>();
        if (rows.isEmpty() || rows.constLast()->text()->text() != history.entries().constLast().text)
            return false;
        const QWidget* viewport = pane()->viewport();
        const QRect shown(rows.constLast()->mapTo(viewport, QPoint(0, 0)), rows.constLast()->size());
        return viewport->rect().contains(shown);
    }

    // A note from the phone, as a batch of one arrives.
    void arrive() {
        PhoneNote note{QUuid::createUuid(),
                       {},
                       QStringLiteral("Arrived note %1").arg(++arrived),
                       QDateTime::currentDateTime(),
                       4,
                       {},
                       {},
                       {},
                       {}};
        inbox.accept({note});
    }
};

// One round's stalls, by step, and the memory held at its end.
struct Round {
    std::array<double, kSteps> stalls{};
    double residentMiB = 0;
};

// Runs a round over `window`, the look switched to dark or light; none when a
// step could not be done.
std::optional<Round> roundOver(FullHistoryWindow& window, GuiStallWatch& watch, bool dark, QString& why) {
    Round round;
    const auto record = [&](Step step) {
        watch.stop();
        round.stalls[size_t(step)] = double(watch.longest().own);
    };
    // From another page, as a user comes back to the Dashboard.
    if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::General)) {
        why = QStringLiteral("the General page did not paint");
        return std::nullopt;
    }
    turnFor(std::chrono::milliseconds(100));

    // A click on the Dashboard while notes arrive, one every kArrivalEvery.
    QTimer arrivals;
    int sent = 0;
    QObject::connect(&arrivals, &QTimer::timeout, [&] {
        window.arrive();
        if (++sent == kArrivals)
            arrivals.stop();
    });
    watch.start();
    arrivals.start(int(kArrivalEvery.count()));
    if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::Dashboard)) {
        why = QStringLiteral("the Dashboard did not paint within 5 s of the click");
        return std::nullopt;
    }
    if (!window.settle([&] { return sent == kArrivals && window.leadsWithNewest(); })) {
        why = QStringLiteral("the Dashboard did not list the notes that arrived");
        return std::nullopt;
    }
    record(Step::Click);

    // A scroll to the end, kept there as the user keeps the thumb at the bottom.
    QScrollBar* bar = window.pane()->verticalScrollBar();
    watch.start();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    if (!window.settle([bar] { return bar->value() == bar->maximum(); },
                       [bar] {
                           if (bar->value() != bar->maximum())
                               bar->triggerAction(QAbstractSlider::SliderToMaximum);
                       })) {
        why = QStringLiteral("the Dashboard did not come to rest at its end");
        return std::nullopt;
    }
    if (!window.showsTheLastDictation()) {
        why = QStringLiteral("the Dashboard's end did not show the last dictation");
        return std::nullopt;
    }
    record(Step::ScrollToEnd);

    for (const auto& [step, size] : {std::pair{Step::Narrow, kNarrow}, std::pair{Step::Wide, kWide}}) {
        watch.start();
        window.view->resize(size);
        if (!window.settle()) {
            why = QStringLiteral("the Dashboard did not come to rest after a resize");
            return std::nullopt;
        }
        record(step);
    }

    // The look switched on another page, then back to the Dashboard.
    if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::General)) {
        why = QStringLiteral("the General page did not paint");
        return std::nullopt;
    }
    window.defaults.set(QStringLiteral("appearance"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    applyStoredAppearance(window.defaults, nullptr);
    turnFor(std::chrono::milliseconds(100));
    watch.start();
    if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::Dashboard) || !window.settle()) {
        why = QStringLiteral("the Dashboard did not come to rest after the look was switched");
        return std::nullopt;
    }
    record(Step::LookSwitched);
    round.residentMiB = residentMiB();
    return round;
}

// The rounds over each list, run once for all the figures that report them.
const std::vector<Round>* roundsOver(int notes, qsizetype length, QString& why) {
    struct Measured {
        std::vector<Round> rounds;
        QString why;
    };
    static std::map<std::pair<int, qsizetype>, Measured> measured;
    const std::pair key{notes, length};
    if (const auto found = measured.find(key); found != measured.end()) {
        why = found->second.why;
        return why.isEmpty() ? &found->second.rounds : nullptr;
    }
    Measured& these = measured[key];
    FullHistoryWindow window(notes, length);
    const MachinePauses pauses;
    GuiStallWatch watch(pauses);
    std::vector<Round>& rounds = these.rounds;
    for (int i = 0; i < kRounds; ++i) {
        const std::optional<Round> round = roundOver(window, watch, i % 2 == 0, these.why);
        if (!round) {
            why = these.why;
            return nullptr;
        }
        qInfo("%d notes of %lld: click %.0f, scroll to end %.0f, narrow %.0f, wide %.0f, look switched %.0f ms; "
              "%.1f MiB",
              notes, qlonglong(length), round->stalls[0], round->stalls[1], round->stalls[2], round->stalls[3],
              round->stalls[4], round->residentMiB);
        rounds.push_back(*round);
    }
    window.defaults.set(QStringLiteral("appearance"), QStringLiteral("light"));
    applyStoredAppearance(window.defaults, nullptr);
    return &rounds;
}

// A step's longest stalls over the rounds; with no step, the memory held.
void DashboardSmoothWithFullHistory(benchmark::State& state, std::optional<Step> step) {
    QString why;
    const std::vector<Round>* rounds = roundsOver(int(state.range(0)), state.range(1), why);
    if (!rounds) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    std::vector<double> figures;
    for (const Round& round : *rounds)
        figures.push_back(step ? round.stalls[size_t(*step)] : round.residentMiB);
    size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(step ? figures.at(next++ % figures.size()) / 1000.0 : 0);
    BenchRun::reportSpread(state, figures, step ? "ms" : "MiB");
}
// A thousand notes just over the length a row shows, and five thousand short ones.
void overFullLists(benchmark::internal::Benchmark* bench) {
    bench->Args({1000, 501})->Args({5000, 80})->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, click, Step::Click)->Apply(overFullLists);
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, scrollToEnd, Step::ScrollToEnd)->Apply(overFullLists);
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, narrow, Step::Narrow)->Apply(overFullLists);
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, wide, Step::Wide)->Apply(overFullLists);
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, lookSwitched, Step::LookSwitched)->Apply(overFullLists);
BENCHMARK_CAPTURE(DashboardSmoothWithFullHistory, memory, std::nullopt)->Apply(overFullLists);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services the program's root installs, for the whole program, as its root holds them.
    SharedServices shared;
    return BenchRun::run(&argc, argv);
}
