// Quitting the real program on the harness's desktop: with every feature that
// keeps state in use it ends cleanly within the quit's bound, also with a
// question about an unknown phone still open, with the engine's set-up script
// still at work, with a model copy and the speech server stalled, and during
// a transcription that never ends; a logout, or the closing of the terminal
// it was started from, in the middle of a dictation keeps what was said; a
// sound server that is killed and started again, or hangs, holds up neither
// the next take, nor a reading, nor a take's opening, nor the quit, and the
// end of the X server under the program ends it as a quit does; a fatal
// signal leaves its record in crash.log, which a failed test prints; and the
// helper on a desktop without an accessibility bus just says no.
#include "app/QuitDeadline.h"
#include "app/SingleInstance.h"
#include "audio/WavData.h"
#include "dictation_e2e/DictationTarget.h"
#include "engine/EngineConfiguration.h"
#include "engine/EngineSetupScript.h"
#include "engine/MlxServer.h"
#include "engine/ModelTable.h"
#include "insertion/AXText.h"
#include "quit_desktop/ProgramOnDesktop.h"
#include "support/Await.h"
#include "support/Bundle.h"
#include "support/EngineDesktopTest.h"
#include "support/EngineWait.h"
#include "support/FileModes.h"
#include "support/MicrophoneFeed.h"
#include "support/PhoneClient.h"
#include "support/PrivateDisplay.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnvironment.h"
#include "support/SpeakerMonitor.h"
#include "support/StalledSource.h"
#include "support/StalledTranscriptions.h"
#include "support/TempFolder.h"
#include "support/XClient.h"
#include "support/XTestKeyboard.h"
#include "support/XTestPointer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest/QTest>
#include <iostream>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

// A quit's bound, and what the check adds for the signal's way to the program
// and the exit's way back.
constexpr auto kQuitBound = QuitDeadline::kBound + 250ms;
const QString kBubbleTrace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");
const QString kHoverTrace = QStringLiteral(".local/share/Quorvane/hover-read.log");
const QString kCrashLog = QStringLiteral(".local/share/Quorvane/mlx-server-logs/crash.log");
const QString kKeptTake = QStringLiteral(".local/share/Quorvane Native/failed-take.wav");
const QString kHistory = QStringLiteral(".local/share/Quorvane Native/history.json");
const QString kDuckedVolume = QStringLiteral(".local/share/Quorvane/ducked-volume.json");
const QString kMainWindow = QStringLiteral("Quorvane\u2122");
const QString kReadAlongWindow = QStringLiteral("Quorvane Reader");
// Message boxes carry the bare program name.
const QString kQuestion = QStringLiteral("Quorvane");
// The tray icon, untitled, carries the program's name.
const QString kTrayIcon = QStringLiteral("Quorvane");
const QString kFox = QStringLiteral("The quick brown fox jumps over the lazy dog.");
// Onboarding's window, and its footer's primary button from the window's top-left corner.
const QString kOnboardingTitle = QStringLiteral("Quorvane");
constexpr QPoint kOnboardingPrimaryButton(640 - 34 - 50, 560 - 24 - 14);

// Control-Alt plus `key`, with Left Control (the translate tap key must not see a lone tap).
void pressChord(XTestKeyboard& keyboard, const char* key) {
    keyboard.press("Control_L");
    keyboard.press("Alt_L");
    keyboard.tap(key);
    keyboard.release("Alt_L");
    keyboard.release("Control_L");
}

// The harness speaker's volume as PulseAudio reports it, to tell a silenced
// speaker from a chime that never played.
QString speakerVolume() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-sink-volume"), QStringLiteral("spk")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).simplified();
}

// Presses the dictation hotkey until the program's trace shows a take begun:
// the program may not have bound its keys yet.
bool hotkeyStartsADictation(XTestKeyboard& keyboard, const ProgramHome& home) {
    const auto started = [&] { return home.read(kBubbleTrace).contains("start  device="); };
    for (int attempt = 0; attempt < 10 && !started(); ++attempt) {
        pressChord(keyboard, "d");
        (void)QTest::qWaitFor(started, 2000);
    }
    return started();
}

// Presses the dictation hotkey until the program's trace shows its `take`th
// take begun (counted from 1).
bool hotkeyStartsTake(XTestKeyboard& keyboard, const ProgramHome& home, qsizetype take) {
    const auto started = [&] { return home.read(kBubbleTrace).count("start  device=") >= take; };
    for (int attempt = 0; attempt < 10 && !started(); ++attempt) {
        pressChord(keyboard, "d");
        (void)QTest::qWaitFor(started, 2000);
    }
    return started();
}

// Whether every channel of the sound server's speaker is at 0 %.
bool speakerSilenced(const PrivatePulseServer& sound) {
    const QString volume = QString::fromUtf8(
        sound.pactl({QStringLiteral("get-sink-volume"), QStringLiteral("speaker")}).value_or(QByteArray()));
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    bool any = false;
    for (const QRegularExpressionMatch& channel : percent.globalMatch(volume)) {
        if (channel.captured(1) != QLatin1String("0"))
            return false;
        any = true;
    }
    return any;
}

// The bytes the sound server's clients have sent it that it has not read: a
// hung server leaves every request in its sockets.
qsizetype unreadBy(const PrivatePulseServer& sound) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-x"), QStringLiteral("-H")});
    if (!ss.waitForFinished(5000))
        return -1;
    qsizetype unread = 0;
    // Netid, state, the receive and the send queue, then the local address:
    // the server's end of a connection carries the socket's path.
    for (const QByteArray& line : ss.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 4 && columns[4] == sound.socket().toUtf8())
            unread += columns[2].toLongLong();
    }
    return unread;
}

// Sends `signal` to the program and waits for its end within the quit's
// bound; prints how long it took.
testing::AssertionResult quitsWithinItsBound(QProcess& program, int signal, const char* road) {
    const auto asked = std::chrono::steady_clock::now();
    if (::kill(pid_t(program.processId()), signal) != 0)
        return testing::AssertionFailure() << "could not signal the program";
    testing::AssertionResult ended = finishes(program, kQuitBound);
    std::cerr << "the quit " << road << " took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms\n";
    return ended;
}

// The take the quit kept holds all that was said, but for what the sound
// server had not yet handed over.
testing::AssertionResult keptTakeHolds(const ProgramHome& home, const QByteArray& speech) {
    if (!QFile::exists(home.file(kKeptTake)))
        return testing::AssertionFailure() << "the take was lost; the bubble's trace:\n"
                                           << home.read(kBubbleTrace).toStdString();
    const std::optional<QList<float>> kept = WavData::decode(home.read(kKeptTake));
    if (!kept)
        return testing::AssertionFailure() << "the kept take is no WAV file";
    if (kept->size() < speech.size() / 2 - WavData::kSampleRate / 2)
        return testing::AssertionFailure()
               << "the kept take holds " << kept->size() << " samples of " << speech.size() / 2;
    return testing::AssertionSuccess();
}

bool quietFor(const QByteArray& pcm, std::chrono::milliseconds span) {
    const qsizetype bytes = qsizetype(SpeakerMonitor::kRate * span.count() / 1000) * 2;
    return pcm.size() >= bytes && SpeakerMonitor::voicedSeconds(pcm.right(bytes)) == 0.0;
}

class QuitDesktopTest : public EngineDesktopTest {
protected:
    void SetUp() override {
        EngineDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only the program's own engine may answer.
        MlxServer::shared().stop();
        ASSERT_TRUE(waitForEngine(false));
    }

    // The port of the program's phone link, its only TCP listener; 0 when it
    // does not listen within ten seconds.
    static quint16 phoneLinkPort(const QProcess& program) {
        QList<quint16> ports;
        const auto listening = [&] {
            ports = ProgramOnDesktop::listeningPorts(program.processId());
            return !ports.isEmpty();
        };
        (void)QTest::qWaitFor(listening, 10000);
        return ports.size() == 1 ? ports.first() : 0;
    }

    // A phone the program has never seen hands over two notes and waits for
    // its receipt, as the companion app does.
    static QFuture<PhoneClient::Outcome> sendFromAnUnknownPhone(quint16 port) {
        PhoneClient::Options options;
        options.halfClose = true;
        options.readTimeout = 60s;
        return PhoneClient::send(port, PhoneClient::frame(PhoneClient::batch(2, QStringLiteral("stranger-phone"))),
                                 options);
    }

    static bool shows(XClient& screen, const QString& title, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return screen.windowTitled(title).has_value(); }, timeoutMs);
    }
};

TEST_F(QuitDesktopTest, TheProgramQuitsCleanlyWithEveryFeatureOpen) {
    XTestKeyboard keyboard;
    XTestPointer pointer;
    XClient screen;
    ASSERT_TRUE(keyboard.isOpen() && pointer.isOpen() && screen.isOpen());

    // Started as a desktop starts programs, on a home whose settings file and
    // folder are open to others as an earlier version left them.
    const ScopedUmask desktop;
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":true,"hoverReadEnabled":true,"hoverTrace":true,
                         "readAlongWindow":true,"milestoneSoundEnabled":true,"showResultCard":true,
                         "pauseAudioWhileDictating":false})");
    const QByteArray speech = MicrophoneFeed::spokenPcm(
        home, QStringLiteral("please schedule a meeting with the marketing team"), QStringLiteral("awb"));
    ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
    DictationTarget target;
    ASSERT_TRUE(target.ready());

    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, home, engine));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    ASSERT_TRUE(shows(screen, kMainWindow)) << "the main window did not open at launch";

    // Hover reading watches the pointer: every move gets a look at what is under it.
    int step = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pointer.moveTo(QPoint(60 + step++ % 2 * 40, 60));
            QTest::qWait(200);
            return !home.read(kHoverTrace).isEmpty();
        },
        15000))
        << "hover reading did not follow the pointer";

    // The program's windows took the focus as they opened; the target takes it
    // back once the pointer's motion over it has given it a newer time than theirs.
    const std::optional<QPoint> targetAt = screen.windowTitled(QStringLiteral("Insertion target"));
    ASSERT_TRUE(targetAt.has_value());
    const auto takeFocus = [&] {
        return QTest::qWaitFor(
            [&] {
                pointer.moveTo(*targetAt + QPoint(10 + step++ % 2, 300));
                return target.ask(QStringLiteral("focus line"), QStringLiteral("focused"))
                       && QTest::qWaitFor([&] { return target.isFocusedInFront(); }, 1000);
            },
            15000);
    };

    // The reader key reads the selected sentence along in its window.
    ASSERT_TRUE(takeFocus());
    ASSERT_TRUE(target.ask(QStringLiteral("type ") + kFox, QStringLiteral("typed")));
    ASSERT_TRUE(target.ask(QStringLiteral("selectall"), QStringLiteral("selected")));
    ASSERT_TRUE(QTest::qWaitFor([] { return AXText::selectedText() == kFox; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.controlAltHeld("r"); }, 90000));
    SpeakerMonitor reading;
    ASSERT_TRUE(reading.started());
    pressChord(keyboard, "r");
    ASSERT_TRUE(shows(screen, kReadAlongWindow)) << "the read-along window did not open";
    // Heard to its end, so that the speaker is quiet for the chime.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SpeakerMonitor::voicedSeconds(reading.samples()) >= 0.5; }, 90000))
        << "the reading was not heard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return quietFor(reading.samples(), 1500ms); }, 60000));
    reading.stop();

    // A phone it has not seen before: the program asks whether to trust it.
    const quint16 port = phoneLinkPort(program);
    ASSERT_NE(port, 0) << "the phone link does not listen";
    QFuture<PhoneClient::Outcome> phone = sendFromAnUnknownPhone(port);
    ASSERT_TRUE(shows(screen, kQuestion)) << "no question about the unknown phone";
    ASSERT_TRUE(screen.windowTitled(kMainWindow) && screen.windowTitled(kReadAlongWindow))
        << "a window closed by itself";

    // A dictation into the target: the first one rings the milestone chime and
    // ends on the result card.
    ASSERT_TRUE(takeFocus()) << "the target did not take the focus back";
    SpeakerMonitor chime;
    ASSERT_TRUE(chime.started());
    ASSERT_TRUE(hotkeyStartsADictation(keyboard, home)) << "the hotkey did not start a dictation";
    MicrophoneFeed::say(speech, 800ms);
    pressChord(keyboard, "d");
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.read(kBubbleTrace).contains("show(result)"); }, 30000))
        << home.read(kBubbleTrace).toStdString();

    // The chime's player is what a quit used to trip over: give it its time to
    // play. On a loaded machine PulseAudio may refuse the stream; the quit is
    // then tested without it, and the log says so.
    if (!QTest::qWaitFor([&] { return SpeakerMonitor::voicedSeconds(chime.samples()) > 0.0; }, 20000))
        std::cerr << "note: the milestone chime was not heard; the speaker: " << speakerVolume().toStdString() << '\n';
    // Everything is open now: the main window, the read-along window, the
    // question, the chime's player and the pointer watch.
    EXPECT_TRUE(quitsWithinItsBound(program, SIGTERM, "with every feature open"));
    EXPECT_TRUE(awaitResult(phone, 10000).closed);

    // Settings, history, statistics, the engine's and the traces' logs: what
    // the run left of the user is theirs alone.
    for (const char* folder : {".local/share", ".config", ".local/state"})
        EXPECT_EQ(openToOthers(home.file(QLatin1String(folder))), "") << folder;
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".config/Quorvane/defaults.json"))), 0600);
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".local/share/Quorvane Native/history.json"))), 0600);
}

TEST_F(QuitDesktopTest, AQuitFromTheTrayWhileTheTrustQuestionIsOpenEndsTheProgram) {
    XTestKeyboard keyboard;
    XClient screen;
    ASSERT_TRUE(keyboard.isOpen() && screen.isOpen());
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, home, engine));
    const quint16 port = phoneLinkPort(program);
    ASSERT_NE(port, 0) << "the phone link does not listen";
    QFuture<PhoneClient::Outcome> phone = sendFromAnUnknownPhone(port);
    ASSERT_TRUE(shows(screen, kQuestion)) << "no question about the unknown phone";

    // A click on the tray icon opens the menu; Up reaches its last row, "Quit Quorvane".
    std::optional<QPoint> icon;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (icon = ProgramOnDesktop::embeddedWindow(kTrayIcon)).has_value(); }, 10000))
        << "no tray icon";
    screen.leftClick(*icon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProgramOnDesktop::popups(program.processId()).isEmpty(); }, 5000))
        << "the tray menu did not open";
    keyboard.tap("Up");
    keyboard.tap("Return");

    EXPECT_TRUE(finishes(program, kQuitBound));
    // The notes were neither taken nor refused: the phone keeps them and gets no receipt.
    const PhoneClient::Outcome outcome = awaitResult(phone, 10000);
    EXPECT_TRUE(outcome.connected);
    EXPECT_TRUE(outcome.closed);
    EXPECT_EQ(outcome.received, QByteArray());
}

// A logout, or the terminal the program was started from closing, in the
// middle of a take: the program ends as its menu's quit ends it, and keeps
// what was said for Paste Last.
TEST_F(QuitDesktopTest, ALogoutOrAClosedTerminalWhileTheUserSpeaksKeepsTheTakeForPasteLast) {
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    for (const auto& [signal, road] :
         {std::pair(SIGTERM, "at a logout"), std::pair(SIGHUP, "as its terminal closed")}) {
        SCOPED_TRACE(road);
        ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
        const QByteArray speech =
            MicrophoneFeed::spokenPcm(home, QStringLiteral("please call me back tomorrow"), QStringLiteral("awb"));
        ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
        QProcess program;
        ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
        ASSERT_TRUE(startProgram(program, home, engine));

        ASSERT_TRUE(hotkeyStartsADictation(keyboard, home)) << "the hotkey did not start a dictation";
        MicrophoneFeed::say(speech, 300ms);
        // The session ends before the user has stopped the take.
        EXPECT_TRUE(quitsWithinItsBound(program, signal, road));
        EXPECT_TRUE(keptTakeHolds(home, speech));
    }
}

TEST_F(QuitDesktopTest, AFatalSignalLeavesACrashRecordThatAFailedTestPrints) {
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    QProcess program;
    // No core file in the build folder.
    program.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    ASSERT_TRUE(startProgram(program, home, engine));
    // Its phone link listens once its launch has run.
    ASSERT_NE(phoneLinkPort(program), 0);

    ASSERT_EQ(::kill(pid_t(program.processId()), SIGSEGV), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGSEGV) << strsignal(program.exitCode());

    // Its line, the thread the signal came to, and that thread's frames.
    const QByteArray log = home.read(kCrashLog);
    const QList<QByteArray> lines = log.trimmed().split('\n');
    ASSERT_GE(lines.size(), 3) << log.toStdString();
    EXPECT_TRUE(log.endsWith('\n'));
    EXPECT_TRUE(lines.first().contains(" Quorvane " QUORVANE_VERSION " ")) << log.toStdString();
    EXPECT_TRUE(lines.first().endsWith("ended by signal 11 (SIGSEGV)")) << log.toStdString();
    EXPECT_TRUE(lines[1].startsWith("thread ")) << log.toStdString();
    // A test that finds the program ended by a signal prints the record, the
    // program's own frames named: the handler's among them.
    const testing::AssertionResult ended = endedCleanly(program);
    EXPECT_FALSE(ended);
    const std::string printed = ended.message();
    EXPECT_NE(printed.find(lines[1].toStdString()), std::string::npos) << printed;
    EXPECT_NE(printed.find("CrashTrace::"), std::string::npos) << printed;
    // Its speech server goes with it.
    EXPECT_TRUE(waitForEngine(false));
}

// Whether process `pid` runs: it exists and is not a zombie waiting to be reaped.
bool runs(qint64 pid) {
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype afterName = stat.lastIndexOf(')');
    return afterName > 0 && stat.size() > afterName + 2 && stat.at(afterName + 2) != 'Z';
}

// The program's resources with a set-up script of the test's own in place of
// the engine's, and without the engine distribution, so that a first run
// builds the engine with that script.
class SetupResources : public TempFolder {
public:
    explicit SetupResources(const QByteArray& script) {
        const QDir built(Bundle::resourceFolder());
        for (const QString& entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String(EngineSetupScript::kScriptResource)
                && entry != QLatin1String(EngineConfiguration::kDistributionResource))
                QFile::link(built.filePath(entry), file(entry));
        }
        write(QLatin1String(EngineSetupScript::kScriptResource), EngineSetupScript::decipher(script));
    }
};

TEST_F(QuitDesktopTest, AQuitWhileTheSetUpScriptRunsEndsItWithinItsBoundAndARelaunchRightAfterStarts) {
    XClient screen;
    ASSERT_TRUE(screen.isOpen());
    TempFolder marks;
    // A set-up that would run for ten minutes, in a child of its own.
    const SetupResources resources("#!/bin/sh\n"
                                   "echo $$ > \"$QV_TEST_MARKS/script\"\n"
                                   "sleep 600 &\n"
                                   "echo $! > \"$QV_TEST_MARKS/child\"\n"
                                   "wait\n");
    TempFolder noEngine;
    ProgramHome home(R"({"openWindowAtLaunch":false})");
    QProcessEnvironment environment = home.environment(noEngine.path());
    environment.insert(QStringLiteral("QUORVANE_RESOURCES"), resources.path());
    environment.insert(QStringLiteral("QV_TEST_MARKS"), marks.path());
    environment.remove(QLatin1String(ModelTable::kBaseVariable));
    const auto launch = [&](QProcess& program) { return startProgram(program, environment); };

    QProcess program;
    ASSERT_TRUE(launch(program));
    std::optional<QPoint> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = screen.windowTitled(kOnboardingTitle)).has_value(); }, 15000))
        << "onboarding did not open";
    // Continue to the engine step, which sets the engine up by itself.
    const auto childRuns = [&] { return !marks.read(QStringLiteral("child")).isEmpty(); };
    for (int press = 0; press < 5 && !childRuns(); ++press) {
        QTest::qWait(400);
        screen.leftClick(*window + kOnboardingPrimaryButton);
        (void)QTest::qWaitFor(childRuns, 3000);
    }
    ASSERT_TRUE(QTest::qWaitFor(childRuns, 30000)) << "the engine step never ran the set-up script";
    const qint64 script = marks.read(QStringLiteral("script")).trimmed().toLongLong();
    const qint64 child = marks.read(QStringLiteral("child")).trimmed().toLongLong();
    ASSERT_TRUE(runs(script) && runs(child));

    // The program's socket for later launches, under its home.
    QString socketName;
    {
        const ScopedEnvironment programHome("HOME", QFile::encodeName(home.path()));
        socketName = SingleInstance::defaultName();
    }
    const auto answersLaterLaunches = [&] {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        const bool answered = socket.waitForConnected(200);
        socket.abort();
        return answered;
    };
    ASSERT_TRUE(answersLaterLaunches());

    const auto asked = std::chrono::steady_clock::now();
    program.terminate();
    // A quit stops answering later launches first; a launch from then on runs by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answersLaterLaunches(); }, 5000))
        << "the program on its way out still takes later launches";
    QProcess again;
    ASSERT_TRUE(launch(again));
    EXPECT_TRUE(finishes(program, kQuitBound));
    std::cerr << "the quit during the set-up took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms\n";
    EXPECT_FALSE(runs(script)) << "the set-up script outlived the program";
    EXPECT_FALSE(runs(child)) << "what the set-up script started outlived the program";

    // The launch made as the quit began runs: onboarding opens again.
    EXPECT_FALSE(again.waitForFinished(3000)) << "the relaunch handed over to the program on its way out and left";
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.windowTitled(kOnboardingTitle).has_value(); }, 15000))
        << "the relaunch shows nothing";
    EXPECT_TRUE(endProgram(again));
    for (const qint64 pid : {script, child})
        if (runs(pid))
            ::kill(pid_t(pid), SIGKILL);
}

// The engine's set-up copies the dictation model from a local base on a disk
// that stopped answering (a hung network mount, a pulled USB stick), and the
// user, waiting, presses the dictation keys and speaks: the speech server the
// take wakes stops answering too. The copy would wait for its disk without
// end and the server would not end when asked; the quit waits for neither
// beyond its bound, keeps what was said and writes the settings.
TEST_F(QuitDesktopTest, AQuitWhileTheModelCopyAndTheSpeechServerStallEndsWithinItsBoundAndKeepsTheTake) {
    XTestKeyboard keyboard;
    XClient screen;
    ASSERT_TRUE(keyboard.isOpen() && screen.isOpen());
    // The test engine's environment without its model, and a base whose first
    // model file never comes.
    TempFolder engineRoot;
    ASSERT_TRUE(QFile::link(engine + QStringLiteral("/mlx-venv"), engineRoot.file(QStringLiteral("mlx-venv"))));
    TempFolder base;
    StalledSource disk(
        base.file(QLatin1String(ModelTable::kModelName) + QLatin1Char('/') + ModelTable::files().first().name));
    ASSERT_TRUE(disk.made());
    ProgramHome home(R"({"openWindowAtLaunch":false})");
    const QByteArray speech =
        MicrophoneFeed::spokenPcm(home, QStringLiteral("please call me back tomorrow"), QStringLiteral("awb"));
    ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
    QProcessEnvironment environment = home.environment(engineRoot.path());
    environment.insert(QLatin1String(ModelTable::kBaseVariable), QUrl::fromLocalFile(base.path()).toString());
    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, environment));

    std::optional<QPoint> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = screen.windowTitled(kOnboardingTitle)).has_value(); }, 15000))
        << "onboarding did not open";
    // Continue to the engine step, which finds the environment and fetches the model.
    bool copying = false;
    for (int press = 0; press < 5 && !copying; ++press) {
        QTest::qWait(400);
        screen.leftClick(*window + kOnboardingPrimaryButton);
        copying = disk.awaitReader(300ms);
    }
    ASSERT_TRUE(copying || disk.awaitReader(30s)) << "the set-up never began to copy the model";

    ASSERT_TRUE(hotkeyStartsADictation(keyboard, home)) << "the hotkey did not start a dictation";
    MicrophoneFeed::say(speech, 300ms);
    std::optional<qint64> server;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (server = ProgramOnDesktop::childListeningOn(program.processId(), MlxServer::port)).has_value(); },
        90000))
        << "the take woke no speech server";
    ASSERT_EQ(::kill(pid_t(*server), SIGSTOP), 0);

    EXPECT_TRUE(quitsWithinItsBound(program, SIGTERM, "while the copy and the server stalled"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runs(*server); }, 2000)) << "the stopped server outlived the program";
    EXPECT_TRUE(keptTakeHolds(home, speech));
    // What the launch set is in the settings file.
    const QJsonObject settings =
        QJsonDocument::fromJson(home.read(QStringLiteral(".config/Quorvane/defaults.json"))).object();
    EXPECT_EQ(settings.value(QStringLiteral("migratedFromElectron")), QJsonValue(true));
    if (runs(*server))
        ::kill(pid_t(*server), SIGKILL);
}

// The user stops a take and the engine takes long over it: the quit gives the
// server, which will not end while it answers, only what the bound leaves it,
// and keeps the take.
TEST_F(QuitDesktopTest, AQuitDuringALongTranscriptionEndsWithinItsBoundAndKeepsTheTake) {
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    const StalledTranscriptions transcriptions;
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    const QByteArray speech =
        MicrophoneFeed::spokenPcm(home, QStringLiteral("please call me back tomorrow"), QStringLiteral("awb"));
    ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, transcriptions.applyTo(home.environment(engine))));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";

    ASSERT_TRUE(hotkeyStartsADictation(keyboard, home)) << "the hotkey did not start a dictation";
    MicrophoneFeed::say(speech, 300ms);
    const qsizetype whileSpeaking = transcriptions.stalled();
    pressChord(keyboard, "d");
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcriptions.stalled() > whileSpeaking; }, 30000))
        << "the take was never sent to the engine";

    EXPECT_TRUE(quitsWithinItsBound(program, SIGTERM, "during a long transcription"));
    EXPECT_TRUE(keptTakeHolds(home, speech));
    EXPECT_TRUE(waitForEngine(false)) << "the speech server outlived the program";
}

// A desktop whose sound service dies and comes back, then hangs: the server
// is killed in the middle of a take and started again, and the next take
// records and reaches the history without the program starting again. Then,
// with the output ducked (as it is by default), the server hangs in the
// middle of a take, the user asks for the selection to be read, stops the
// take and begins another: the reading asks the hung server for its output
// without waiting for it, the new take's microphone is never opened, and a
// quit ends within its bound, although the ducked volume cannot be brought
// back; it is kept for the next launch.
TEST_F(QuitDesktopTest, TakesRecordAfterTheSoundServerRestartsAndAHungServerHoldsUpNeitherAReadingNorTheQuit) {
    if (!PrivatePulseServer::installed())
        GTEST_SKIP() << "PulseAudio is not installed";
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    // A sound server of the program's own, whose microphone the test speaks into.
    PrivatePulseServer sound(PrivatePulseServer::Microphone::Pipe);
    ASSERT_TRUE(sound.start());
    const ScopedEnvironment microphone("QV_TEST_MIC_FIFO", QFile::encodeName(sound.fifo()));
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    const QByteArray cutOff =
        MicrophoneFeed::spokenPcm(home, QStringLiteral("please call me back tomorrow"), QStringLiteral("awb"));
    const QByteArray speech = MicrophoneFeed::spokenPcm(
        home, QStringLiteral("please schedule a meeting with the marketing team"), QStringLiteral("awb"));
    ASSERT_TRUE(cutOff.size() > 16000 * 2 && speech.size() > 16000 * 2) << "flite did not speak";
    DictationTarget target;
    ASSERT_TRUE(target.ready());
    QProcessEnvironment environment = home.environment(engine);
    environment.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    QProcess program;
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    ASSERT_TRUE(startProgram(program, environment));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";

    // The sound service restarts in the middle of a take.
    ASSERT_TRUE(hotkeyStartsTake(keyboard, home, 1)) << "the hotkey did not start a dictation";
    MicrophoneFeed::say(cutOff.left(cutOff.size() / 2), 0ms);
    sound.stop();
    pressChord(keyboard, "d");
    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(hotkeyStartsTake(keyboard, home, 2)) << "the take after the restart was refused; the bubble's trace:\n"
                                                     << home.read(kBubbleTrace).toStdString();
    MicrophoneFeed::say(speech, 800ms);
    pressChord(keyboard, "d");
    EXPECT_TRUE(QTest::qWaitFor([&] { return home.read(kHistory).contains("marketing"); }, 60000))
        << "the take after the restart did not reach the history; the bubble's trace:\n"
        << home.read(kBubbleTrace).toStdString();

    // A take ducks the output; the server hangs in its middle.
    ASSERT_TRUE(hotkeyStartsTake(keyboard, home, 3)) << "the hotkey did not start a third dictation";
    ASSERT_TRUE(QTest::qWaitFor([&] { return speakerSilenced(sound); }, 10000)) << "the output was not ducked";
    ASSERT_TRUE(sound.signal(SIGSTOP));

    // Read Selection of a sentence in another window.
    ASSERT_TRUE(target.focusLine());
    ASSERT_TRUE(target.ask(QStringLiteral("type ") + kFox, QStringLiteral("typed")));
    ASSERT_TRUE(target.ask(QStringLiteral("selectall"), QStringLiteral("selected")));
    ASSERT_TRUE(QTest::qWaitFor([] { return AXText::selectedText() == kFox; }, 5000));
    const qsizetype unreadBefore = unreadBy(sound);
    pressChord(keyboard, "r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return unreadBy(sound) > unreadBefore; }, 60000))
        << "the reading never asked the sound server for its output";
    pressChord(keyboard, "d");
    ASSERT_TRUE(hotkeyStartsTake(keyboard, home, 4)) << "the hotkey did not start a fourth dictation";

    EXPECT_TRUE(quitsWithinItsBound(program, SIGTERM, "while the sound server hangs over a take and a reading"));
    EXPECT_TRUE(QFile::exists(home.file(kDuckedVolume))) << "the silenced volume was not kept for the next launch";
}

// A logout in the middle of a take whose microphone the hung sound server
// has not yet opened: the X server ends under the program, and Qt's X11
// support ends the process with exit(1) at once. The process's exit handlers
// then ended a connection to the sound server under a thread still waiting
// in it, and the program aborted in libpulse; it ends as a quit ends it.
TEST(QuitOnAPrivateDisplayTest, TheXServersEndDuringATakeThatAHungSoundServerHasNotOpenedEndsTheProgramAsAQuitDoes) {
    if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
        GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
    if (!PrivatePulseServer::installed())
        GTEST_SKIP() << "PulseAudio is not installed";
    // A display of the program's own, which the test ends as a logout does.
    PrivateDisplay display;
    ASSERT_TRUE(display.start());
    // The test's own connection to it goes first: Xlib ends a process whose
    // display goes away.
    std::optional<XTestKeyboard> keyboard;
    {
        const ScopedEnvironment onThatDisplay("DISPLAY", display.name().toLatin1());
        keyboard.emplace();
    }
    ASSERT_TRUE(keyboard->isOpen());
    PrivatePulseServer sound;
    ASSERT_TRUE(sound.start());
    // No engine: the takes need none, and the program starts no server.
    ProgramHome home(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    QProcessEnvironment environment = home.environment(home.file(QStringLiteral("no-engine")));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));

    // A take while the server answers, then one it does not answer.
    ASSERT_TRUE(hotkeyStartsTake(*keyboard, home, 1)) << "the hotkey did not start a dictation";
    pressChord(*keyboard, "d");
    ASSERT_TRUE(sound.signal(SIGSTOP));
    ASSERT_TRUE(hotkeyStartsTake(*keyboard, home, 2)) << "the hotkey did not start a second dictation";

    keyboard.reset();
    const auto asked = std::chrono::steady_clock::now();
    display.end();
    EXPECT_TRUE(finishes(program, kQuitBound));
    std::cerr << "the end at the X server's end took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms\n";
}

// How a helper run ended: success only for a normal exit with `status`.
testing::AssertionResult exitedWith(const QProcess& process, int status) {
    if (process.exitStatus() == QProcess::CrashExit)
        return endedCleanly(process); // names the signal
    if (process.exitCode() != status)
        return testing::AssertionFailure() << "exited with status " << process.exitCode() << ", not " << status;
    return testing::AssertionSuccess();
}

TEST(HelperWithoutBusTest, TheHelperWithoutAnAccessibilityBusSaysNoAccessQuietly) {
    if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
        GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
    TempFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder.file("no-bus"));
    const QList<QStringList> commands = {
        {QStringLiteral("caret")}, {QStringLiteral("sel-get")}, {QStringLiteral("sel-set"), "0", "0"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(QUORVANE_HELPER_BINARY), command);
        ASSERT_TRUE(helper.waitForStarted(5000));
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(10000)) << "the helper did not end";
        EXPECT_TRUE(exitedWith(helper, 1));
        EXPECT_EQ(helper.readAllStandardError(), QByteArray());
        EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
    }
}

} // namespace
