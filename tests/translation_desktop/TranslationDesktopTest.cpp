// Translation on a real desktop: the Translate menu's "Translate One Dictation"
// types a spoken English sentence in Spanish into another application, and the
// read-translated double-tap reads an English selection aloud in Spanish.
#include "audio/Recorder.h"
#include "dictation/DictationController.h"
#include "dictation_e2e/DictationTarget.h"
#include "engine/MlxServer.h"
#include "insertion/AXText.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/DictationStores.h"
#include "support/EngineDesktopTest.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/Paths.h"
#include "support/ProgramRun.h"
#include "support/SpeakerMonitor.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"
#include "support/XTestKeyboard.h"
#include "translation/TranslateKeys.h"
#include "translation/TranslationMenu.h"
#include "translator/TranslationCatalog.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to EngineDesktopTest; both tests rely on the setup and engine helpers that fixture
// and the support headers give.
class TranslationDesktopTest : public EngineDesktopTest {};

// What flite speaks into the microphone for the first test; the checks below look for the Spanish
// words for "meeting" and "Tuesday" in what gets typed.
const QString kSentence =
    QStringLiteral("please schedule a meeting with the marketing team for next tuesday afternoon");
// Typed into the target and then compared exactly with the accessible selection, so its capitals
// and full stop must match what the target holds.
const QString kPassage =
    QStringLiteral("Please schedule a meeting with the marketing team for next Tuesday afternoon.");

TEST_F(TranslationDesktopTest, TheMenusTranslateOneDictationTypesTheSpokenSentenceInSpanish) {
    useTestEngineHere();
    // Set before the menu is built, because the menu's title reads the target language from it
    // ("Translate into: Spanish"); it is removed near the end of the test.
    Defaults::shared().set(QStringLiteral("translationTarget"), QStringLiteral("es"));

    TempFolder folder;
    const QByteArray speech = MicrophoneFeed::spokenPcm(folder, kSentence, QStringLiteral("awb"));
    // Requires more than 32000 bytes of PCM, one second at 16 kHz with two bytes a sample, so that
    // a silent or failed flite run stops the test here.
    ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
    ASSERT_TRUE(startEngineHere()) << "the speech engine did not start";

    // The other application's text line takes focus, so the translated text is typed there and not
    // into this process.
    DictationTarget target;
    ASSERT_TRUE(target.ready());
    ASSERT_TRUE(target.focusLine());

    Recorder recorder;
    DictationStores stores;
    DictationController controller(AppState::shared(), Defaults::shared(), recorder, stores.services());
    TranslateKeys::Services keyServices = TranslateKeys::Services::standard();
    // Replaces the standard toggle so that the menu's action starts and stops this test's
    // controller, which records through `recorder` above.
    keyServices.toggleDictation = [&] { (void)controller.toggle(); };
    TranslateKeys keys(AppState::shared(), keyServices);
    TranslationMenu::Services menuServices = TranslationMenu::Services::standard(keys);
    QMenu tray;
    QMenu* translate = TranslationMenu::addTo(&tray, menuServices);
    // The menu is never opened on screen; emitting aboutToShow stands in for opening it, and the
    // test then waits up to ten seconds for the catalog check before reading the title.
    emit tray.aboutToShow();
    ASSERT_TRUE(QTest::qWaitFor([] { return TranslationCatalog::shared().hasChecked(); }, 10000));
    EXPECT_EQ(translate->title(), "Translate into: Spanish");
    QAction* once = nullptr;
    // Found by its visible text, so renaming the action makes `once` stay null and the assertion
    // below fail.
    for (QAction* action : translate->actions())
        if (action->text() == QLatin1String("Translate One Dictation"))
            once = action;
    ASSERT_TRUE(once);
    once->trigger();
    // Triggering the action only starts recording; the test waits for the recording state, then
    // expects translation to be on for this one dictation.
    ASSERT_TRUE(QTest::qWaitFor([] { return AppState::shared().isRecording(); }, 5000));
    EXPECT_TRUE(AppState::shared().isTranslating());

    // The recorder counts samples while the PCM is counted in bytes: bytes / 2 is the sample
    // count, and 8000 more is half a second of trailing audio at 16 kHz. For example, 96000 bytes
    // give 48000 samples, so `wanted` is 56000.
    const qsizetype wanted = speech.size() / 2 + 8000;
    ASSERT_TRUE(MicrophoneFeed::speak(speech, [&] { return recorder.sampleCount() >= wanted; }));
    // The second toggle stops recording; its future finishes once transcription and translation
    // are done, with up to a minute allowed.
    ASSERT_TRUE(awaitFuture(controller.toggle(), 60000));

    QString typed;
    (void)QTest::qWaitFor(
        [&] {
            // Rereads up to 500 characters before the caret in the focused line until "martes"
            // appears or ten seconds pass; the wait's own result is ignored, and the checks below
            // report what was typed.
            typed = AXText::textBeforeCaret(500).value_or(QString());
            return typed.contains(QStringLiteral("martes"));
        },
        10000);
    // Attaches the app's flash message to any failure below, since it shows why nothing or the
    // wrong text was typed.
    SCOPED_TRACE("flash: " + AppState::shared().flashMessage().toStdString());
    // A word of the sentence misheard under load is the recogniser's fault,
    // not the translation's: the checks hold to words heard either way.
    EXPECT_TRUE(typed.contains(QStringLiteral("reunión"))) << typed.toStdString();
    EXPECT_TRUE(typed.contains(QStringLiteral("martes"))) << typed.toStdString();

    // A new store reads the history from disk; the test takes the first entry as the dictation it
    // has just made.
    HistoryStore history(Paths::userData(), Defaults::shared());
    ASSERT_FALSE(history.entries().isEmpty());
    const HistoryEntry& entry = history.entries().first();
    // The entry keeps the English that was heard alongside the Spanish that was typed.
    EXPECT_TRUE(entry.original.value_or(QString()).contains(QStringLiteral("meeting"), Qt::CaseInsensitive))
        << entry.original.value_or(QString()).toStdString();
    EXPECT_EQ(entry.translatedTo, QStringLiteral("es"));
    EXPECT_EQ(entry.originalLanguage, QStringLiteral("en"));
    QFile stored(Paths::userData() + QStringLiteral("/history.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Checks the file itself, not only the parsed entry; the match needs compact JSON with no
    // space after the colon.
    EXPECT_TRUE(stored.readAll().contains("\"translatedTo\":\"es\""));
    Defaults::shared().remove(QStringLiteral("translationTarget"));
    MlxServer::shared().stop();
}

TEST_F(TranslationDesktopTest, TheReadTranslatedDoubleTapReadsTheSelectionAloudInSpanish) {
    // The in-process server is stopped and the test waits until it is down, so the launched
    // program starts its own engine.
    MlxServer::shared().stop();
    ASSERT_TRUE(waitForEngine(false));
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());

    // The program's home starts with onboarding done, no window at launch, and Spanish as the
    // read-translated target.
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false,"translationReadTarget":"es"})");
    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, home, engine));

    DictationTarget target;
    ASSERT_TRUE(target.ready());
    ASSERT_TRUE(target.ask(QStringLiteral("focus line"), QStringLiteral("focused")));
    ASSERT_TRUE(target.ask(QStringLiteral("type ") + kPassage, QStringLiteral("typed")));
    ASSERT_TRUE(target.ask(QStringLiteral("selectall"), QStringLiteral("selected")));
    // Waits until the target is in front and its whole selection is exactly the passage, since the
    // tap reads whatever is selected at that moment.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return target.isFocusedInFront() && AXText::selectedText() == kPassage; }, 10000));

    const QString trace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");
    SpeakerMonitor speaker;
    // Started before the taps so that the spoken translation falls inside the monitored span.
    ASSERT_TRUE(speaker.started());
    // The program binds its taps once its launch has run; until the handler
    // notes the selection, the taps came too early and are repeated.
    const auto handled = [&] { return home.read(trace).contains("translateRead grabSelection="); };
    // Each attempt is two Alt_L taps 120 ms apart, then up to two seconds of waiting for the
    // handler's trace line; attempts repeat for up to a minute.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            keyboard.tap("Alt_L");
            QTest::qWait(120);
            keyboard.tap("Alt_L");
            return QTest::qWaitFor(handled, 2000);
        },
        60000))
        << "the program did not bind its read-translated tap";
    const auto bar = [&] { return home.read(trace).contains("translatebar show English->es"); };
    ASSERT_TRUE(QTest::qWaitFor(bar, 30000)) << home.read(trace).toStdString();
    EXPECT_TRUE(home.read(trace).contains("visible=true")) << home.read(trace).toStdString();
    // Choosing the voice can take up to two minutes; the trace names the voice that was picked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.read(trace).contains("chosen=ef_dora"); }, 120000))
        << home.read(trace).toStdString();
    // Gives the reading eight seconds to play before the monitor stops, then needs at least 1.5
    // seconds of voiced sound to count as spoken.
    QTest::qWait(8000);
    const double voiced = SpeakerMonitor::voicedSeconds(speaker.stop());
    EXPECT_GE(voiced, 1.5);
    EXPECT_TRUE(home.read(trace).contains("translate chars=")) << home.read(trace).toStdString();

    ASSERT_TRUE(endProgram(program));
    // The program's engine must also be down once the program has ended.
    EXPECT_TRUE(waitForEngine(false));
}

} // namespace
