/*
 * Tests the application delegate through LaunchSteps whose steps record their names in a list
 * shared under a lock. The fixture's flags choose what the engine check, the models, the repair
 * and the switches answer, and its promises hold the quit's steps until a test finishes them.
 * launch runs the delegate, turns the event loop until prepareFirstTake is recorded and a little
 * longer, waits for the worker pool, and splits the record at prepareFirstTake. The remaining
 * tests drive the standard steps against a temporary folder, a loopback speech server and a real
 * models folder.
 */
#include "app/AppDelegate.h"
#include "app/NoteDocument.h"
#include "app/ProgramRoot.h"
#include "engine/MlxServer.h"
#include "onboarding/OnboardingView.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A delegate whose every step records its name.
struct Launch : testing::Test {
    TempFolder folder;
    Defaults defaults{folder.path() + QStringLiteral("/defaults.json")};
    QProcessEnvironment environment;
    // The lock is there because the pooled steps, such as sendWordsOnceReady and
    // removeRetiredModels, record from worker threads.
    QMutex lock;
    QStringList calls;
    // engine is what the engine check answers, and models is what modelsComplete answers.
    bool engine = true;
    bool models = true;
    // What the launch's repair answers: false, it failed and showed why.
    bool repaired = true;
    bool translation = false;
    bool phoneLink = false;
    // False: the engine check never answers, as with a hung interpreter.
    bool checkAnswers = true;
    // This promise is started only by the test whose engine check never answers, so its future
    // stays unfinished.
    QPromise<bool> unanswered;
    // Each of these three futures is handed out by one quit step, and the quit test finishes them
    // one at a time.
    QPromise<void> serverGone;
    QPromise<void> clipboardBack;
    QPromise<void> cleanupServerGone;
    // What each server was given to end by itself, in the order they were asked.
    QList<std::chrono::milliseconds> patiences;
    QList<std::chrono::steady_clock::time_point> soundGivenUp;

    // The name must be a string literal or live as long as the steps, since the recorder keeps
    // only the pointer.
    std::function<void()> rec(const char* name) {
        return [this, name] {
            QMutexLocker locked(&lock);
            calls << QString::fromLatin1(name);
        };
    }
    LaunchSteps steps() {
        LaunchSteps s;
        s.restoreLeftoverVolume = rec("restoreLeftoverVolume");
        s.warmDictionary = rec("warmDictionary");
        s.sendWordsOnceReady = rec("sendWordsOnceReady");
        s.translationAvailable = [this] { return translation; };
        s.refreshTranslationCatalog = rec("refreshTranslationCatalog");
        s.followTranslationGate = rec("followTranslationGate");
        s.ignoreBrokenPipe = rec("ignoreBrokenPipe");
        s.applyAppearance = rec("applyAppearance");
        s.dockStart = rec("dockStart");
        s.dockRefreshPolicy = rec("dockRefreshPolicy");
        s.migrateEngineFolder = rec("migrateEngineFolder");
        s.removeRetiredModels = rec("removeRetiredModels");
        s.migrateSettings = rec("migrateSettings");
        s.considerReviewPrompt = rec("considerReviewPrompt");
        s.phoneLinkEnabled = [this] { return phoneLink; };
        s.startPhoneLink = rec("startPhoneLink");
        s.checkForUpdates = rec("checkForUpdates");
        s.registerHotkeys = rec("registerHotkeys");
        // The recorded name tells whether hover reading was turned on or off.
        s.setHoverReading = [this](bool on) { rec(on ? "hoverOn" : "hoverOff")(); };
        s.repairEngine = [this] {
            rec("repairEngine")();
            return QtFuture::makeReadyFuture(repaired);
        };
        s.checkEngine = [this] {
            rec("checkEngine")();
            return checkAnswers ? QtFuture::makeReadyFuture(engine) : unanswered.future();
        };
        s.modelsComplete = [this] {
            rec("modelsComplete")();
            return models;
        };
        s.startSpeechServer = rec("startSpeechServer");
        s.showMainWindow = rec("showMainWindow");
        s.showOnboarding = rec("showOnboarding");
        s.trace = [this](const QString&) { rec("trace")(); };
        s.watchLanguageModelMemory = rec("watchLanguageModelMemory");
        s.startLanguageModelServer = rec("startLanguageModelServer");
        s.startSelectionCleanup = rec("startSelectionCleanup");
        s.runSelfTests = rec("runSelfTests");
        s.prepareFirstTake = rec("prepareFirstTake");
        s.endEngineSetup = rec("endEngineSetup");
        s.putBackClipboard = [this] {
            rec("putBackClipboard")();
            return clipboardBack.future();
        };
        s.stopReading = rec("stopReading");
        s.stopRecording = rec("stopRecording");
        s.restoreVolume = [this](std::chrono::steady_clock::time_point giveUpAt) {
            rec("restoreVolume")();
            soundGivenUp.append(giveUpAt);
        };
        s.endSpeechServer = [this](std::chrono::milliseconds patience) {
            rec("endSpeechServer")();
            patiences.append(patience);
            return serverGone.future();
        };
        s.stopLanguageModelServer = [this](std::chrono::milliseconds patience) {
            rec("stopLanguageModelServer")();
            patiences.append(patience);
            return cleanupServerGone.future();
        };
        return s;
    }
    // Turns the event loop itself, without the sleeps of QTest's waits, until
    // `done` or `limitMs`.
    static void turnUntil(const std::function<bool()>& done, int limitMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || clock.elapsed() >= limitMs)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
    }
    QStringList recorded() {
        QMutexLocker locked(&lock);
        return calls;
    }
    // Runs the launch; returns the steps in the order they ran and the tasks
    // that ran after the last of them.
    std::pair<QStringList, QStringList> launch(LaunchSteps s) {
        AppDelegate delegate(std::move(s), defaults, environment);
        // A delay of zero lets the update check's timer fire during the turns below.
        delegate.setUpdateCheckDelay(0);
        delegate.applicationDidFinishLaunching();
        // applicationDidFinishLaunching only schedules its steps, so nothing is recorded until the
        // loop turns.
        EXPECT_TRUE(recorded().isEmpty()) << "a step ran before the event loop turned";
        turnUntil([this] { return recorded().contains(QStringLiteral("prepareFirstTake")); });
        // The extra 200 ms lets the tasks scheduled after the last step run.
        turnUntil([] { return false; }, 200);
        WorkerPool::instance().waitForDone();
        QMutexLocker locked(&lock);
        const qsizetype steps = calls.indexOf(QStringLiteral("prepareFirstTake")) + 1;
        std::pair<QStringList, QStringList> ran{calls.mid(0, steps), calls.mid(steps)};
        calls.clear();
        // The update check has a timer of its own, which may end between two steps.
        const QString updateCheck = QStringLiteral("checkForUpdates");
        // Each checkForUpdates found among the steps is moved to the tasks.
        for (qsizetype n = ran.first.removeAll(updateCheck); n > 0; --n)
            ran.second << updateCheck;
        return ran;
    }
};

// Checks the order of the steps and of the tasks that follow them.
TEST_F(Launch, RunsEveryStepInOrderEachInATurnOfItsOwnAndTheTasksAfterThem) {
    defaults.set(QStringLiteral("onboardingDone"), true);
    translation = true;
    phoneLink = true;
    LaunchSteps s = steps();
    // What the first step posts is served before the second step runs.
    s.restoreLeftoverVolume = [this] {
        rec("restoreLeftoverVolume")();
        QMetaObject::invokeMethod(QCoreApplication::instance(), rec("posted"), Qt::QueuedConnection);
    };
    auto [synchronous, tasks] = launch(s);
    // The word list goes out on the thread pool; it only has to be started.
    for (QStringList* ran : {&synchronous, &tasks})
        for (const char* pooled : {"sendWordsOnceReady", "removeRetiredModels"})
            ran->removeAll(QString::fromLatin1(pooled));
    EXPECT_EQ(synchronous.join(QLatin1Char(' ')).toStdString(),
              "restoreLeftoverVolume posted warmDictionary followTranslationGate ignoreBrokenPipe applyAppearance "
              "dockStart dockRefreshPolicy migrateEngineFolder migrateSettings repairEngine checkEngine modelsComplete "
              "watchLanguageModelMemory startSelectionCleanup runSelfTests prepareFirstTake");
    // The update check runs exactly once.
    EXPECT_EQ(tasks.removeAll(QStringLiteral("checkForUpdates")), 1); // on its own timer
    EXPECT_EQ(tasks.join(QLatin1Char(' ')).toStdString(),
              "refreshTranslationCatalog considerReviewPrompt startPhoneLink registerHotkeys hoverOff "
              "startSpeechServer showMainWindow startLanguageModelServer");
}

// The engine check never answers. Even so, the self-tests, the hotkeys and the language-model
// server run, while the speech server and onboarding, which depend on its answer, do not start.
TEST_F(Launch, AnEngineCheckThatNeverAnswersHoldsUpNothingElse) {
    defaults.set(QStringLiteral("onboardingDone"), true);
    checkAnswers = false;
    unanswered.start();
    const auto [during, after] = launch(steps());
    EXPECT_TRUE(during.contains(QStringLiteral("checkEngine")));
    EXPECT_TRUE(during.contains(QStringLiteral("runSelfTests")));
    EXPECT_TRUE(after.contains(QStringLiteral("registerHotkeys")));
    EXPECT_TRUE(after.contains(QStringLiteral("startLanguageModelServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("showOnboarding")));
}

// Walks through the cases: onboarding not done; an engine that fails its check, after which
// modelsComplete is never asked; incomplete models; and a window kept closed by its setting, which
// still starts the speech server and turns hover reading on.
TEST_F(Launch, FirstRunTableShortCircuitsAndAlwaysStartsTheModelServer) {
    // Onboarding not done: onboarding opens, no engine tests, no server, no window.
    auto [during, after] = launch(steps());
    EXPECT_FALSE(during.contains(QStringLiteral("checkEngine")));
    EXPECT_TRUE(after.contains(QStringLiteral("showOnboarding")));
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("showMainWindow")));
    EXPECT_TRUE(after.contains(QStringLiteral("startLanguageModelServer")));
    EXPECT_TRUE(during.contains(QStringLiteral("startSelectionCleanup")));

    defaults.set(QStringLiteral("onboardingDone"), true);
    engine = false;
    std::tie(during, after) = launch(steps());
    EXPECT_TRUE(during.contains(QStringLiteral("checkEngine")));
    EXPECT_FALSE(during.contains(QStringLiteral("modelsComplete")));
    EXPECT_TRUE(after.contains(QStringLiteral("showOnboarding")));

    engine = true;
    models = false;
    std::tie(during, after) = launch(steps());
    EXPECT_TRUE(during.contains(QStringLiteral("modelsComplete")));
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));

    // Window kept closed by the setting: the engine still warms.
    models = true;
    defaults.set(QStringLiteral("openWindowAtLaunch"), false);
    defaults.set(QStringLiteral("hoverReadEnabled"), true);
    std::tie(during, after) = launch(steps());
    EXPECT_TRUE(after.contains(QStringLiteral("startSpeechServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("showMainWindow")));
    EXPECT_TRUE(after.contains(QStringLiteral("hoverOn")));
}

// The repair runs before the check only once onboarding is done. A repair that fails skips the
// check, the speech server and onboarding, but the language-model server still starts.
TEST_F(Launch, OnceOnboardingIsDoneTheEngineIsRepairedFirstAndARepairThatFailedStartsNothingMore) {
    // Onboarding not done: onboarding sets the engine up; nothing is repaired.
    auto [during, after] = launch(steps());
    EXPECT_FALSE(during.contains(QStringLiteral("repairEngine")));

    defaults.set(QStringLiteral("onboardingDone"), true);
    std::tie(during, after) = launch(steps());
    EXPECT_LT(during.indexOf(QStringLiteral("repairEngine")), during.indexOf(QStringLiteral("checkEngine")));
    EXPECT_NE(during.indexOf(QStringLiteral("repairEngine")), -1);
    EXPECT_TRUE(after.contains(QStringLiteral("startSpeechServer")));

    // The repair's own page shows why: no engine starts and onboarding stays shut.
    repaired = false;
    std::tie(during, after) = launch(steps());
    EXPECT_FALSE(during.contains(QStringLiteral("checkEngine")));
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("showOnboarding")));
    EXPECT_TRUE(after.contains(QStringLiteral("startLanguageModelServer")));
}

// With no onboarding step, a failed engine check is traced and nothing opens. A working engine
// starts the speech server only once onboarding is marked done.
TEST_F(Launch, WithoutOnboardingAMissingEngineIsTracedAndNothingOpens) {
    LaunchSteps s = steps();
    s.showOnboarding = nullptr;
    engine = false;
    auto [during, after] = launch(s);
    EXPECT_TRUE(during.contains(QStringLiteral("trace")));
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));
    EXPECT_FALSE(after.contains(QStringLiteral("showMainWindow")));

    // The engine alone does not make a normal start: onboarding must be done.
    engine = true;
    std::tie(during, after) = launch(s);
    EXPECT_FALSE(after.contains(QStringLiteral("startSpeechServer")));
    defaults.set(QStringLiteral("onboardingDone"), true);
    std::tie(during, after) = launch(s);
    EXPECT_TRUE(after.contains(QStringLiteral("startSpeechServer")));
}

// A stored "no" is a string, not false, so the update check still runs; only a stored false stops
// it. translation stays false here, so the catalog is not refreshed, but the gate is still
// followed.
TEST_F(Launch, UpdateCheckUnlessStoredAsFalseAndTheCatalogueOnlyWithTheTranslator) {
    defaults.set(QStringLiteral("autoCheckUpdates"), QStringLiteral("no"));
    const auto [during, after] = launch(steps());
    EXPECT_TRUE(after.contains(QStringLiteral("checkForUpdates")));
    EXPECT_FALSE(after.contains(QStringLiteral("refreshTranslationCatalog")));
    // A pair installed later still opens translation.
    EXPECT_TRUE(during.contains(QStringLiteral("followTranslationGate")));
    defaults.set(QStringLiteral("autoCheckUpdates"), false);
    EXPECT_FALSE(launch(steps()).second.contains(QStringLiteral("checkForUpdates")));
}

// Calling the end twice runs each quit step once, in this order.
TEST_F(Launch, ShutdownStopsInOrderOnceAndCancelsThePendingUpdateCheck) {
    AppDelegate delegate(steps(), defaults, environment);
    delegate.applicationDidFinishLaunching(); // 4 s update check pending
    turnUntil([this] { return recorded().contains(QStringLiteral("prepareFirstTake")); });
    turnUntil([] { return false; }, 200);
    WorkerPool::instance().waitForDone();
    calls.clear();
    delegate.applicationWillTerminate();
    delegate.applicationWillTerminate();
    EXPECT_EQ(calls, (QStringList{"endEngineSetup", "putBackClipboard", "stopReading", "stopRecording", "restoreVolume",
                                  "endSpeechServer", "stopLanguageModelServer"}));
    QTest::qWait(20);
    EXPECT_FALSE(calls.contains(QStringLiteral("checkForUpdates")));
}

// The returned future stays unfinished until all three futures from the quit steps have finished,
// in whatever order they do. Both servers get the same patience, and the volume step gets the time
// at which the quit gives up.
TEST_F(Launch, PreparingToQuitFinishesOnlyOnceTheClipboardIsBackAndBothServersAreGone) {
    AppDelegate delegate(steps(), defaults, environment);
    serverGone.start();
    clipboardBack.start();
    cleanupServerGone.start();
    const auto givenUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const QFuture<void> prepared = delegate.prepareToQuit(std::chrono::milliseconds(1234), givenUp);
    EXPECT_EQ(calls, (QStringList{"endEngineSetup", "putBackClipboard", "stopReading", "stopRecording", "restoreVolume",
                                  "endSpeechServer", "stopLanguageModelServer"}));
    // Both servers are killed when the quit's share for them runs out.
    EXPECT_EQ(patiences, (QList<std::chrono::milliseconds>(2, std::chrono::milliseconds(1234))));
    // The volume's restore gives up on the sound server when the quit does.
    EXPECT_EQ(soundGivenUp, QList<std::chrono::steady_clock::time_point>{givenUp});
    EXPECT_FALSE(prepared.isFinished());
    calls.clear();
    // After prepareToQuit, ending the application runs none of the steps again.
    delegate.applicationWillTerminate();
    EXPECT_TRUE(calls.isEmpty()) << "the end ran its steps again";
    serverGone.finish();
    EXPECT_FALSE(prepared.isFinished()) << "the quit did not wait for the paste's clipboard";
    clipboardBack.finish();
    EXPECT_FALSE(prepared.isFinished()) << "the quit did not wait for the cleanup server";
    cleanupServerGone.finish();
    EXPECT_TRUE(prepared.isFinished());
}

TEST_F(Launch, ReopenShowsTheMainWindow) {
    AppDelegate delegate(steps(), defaults, environment);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen());
    EXPECT_EQ(calls, QStringList{QStringLiteral("showMainWindow")});
}

// Closing a Qt::Tool window leaves the dock policy alone, while closing an ordinary top-level
// window makes it re-evaluate.
TEST_F(Launch, ClosingAMainWindowReevaluatesTheTaskbarPresenceButAPanelDoesNot) {
    AppDelegate delegate(steps(), defaults, environment);
    delegate.applicationDidFinishLaunching();
    turnUntil([this] { return recorded().contains(QStringLiteral("prepareFirstTake")); });
    turnUntil([] { return false; }, 200);
    WorkerPool::instance().waitForDone();
    QTest::qWait(10);
    calls.clear();
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    panel.close();
    QTest::qWait(10);
    EXPECT_FALSE(calls.contains(QStringLiteral("dockRefreshPolicy")));
    QWidget window;
    window.show();
    window.close();
    QTest::qWait(10);
    EXPECT_TRUE(calls.contains(QStringLiteral("dockRefreshPolicy")));
}

// QV_SETUP_STATE keeps the window closed just by being set, even to an empty value. QV_GLASS_TEST
// and QV_DIAG_TEST keep it closed only when set to "1". With no switch, only a stored false keeps
// it closed.
TEST(AppDelegateTest, EnvironmentSwitchesKeepTheWindowClosed) {
    QProcessEnvironment none;
    EXPECT_TRUE(AppDelegate::shouldOpenWindowAtLaunch(none, std::nullopt));
    EXPECT_TRUE(AppDelegate::shouldOpenWindowAtLaunch(none, true));
    EXPECT_FALSE(AppDelegate::shouldOpenWindowAtLaunch(none, false));

    QProcessEnvironment setup;
    setup.insert(QStringLiteral("QV_SETUP_STATE"), QString());
    EXPECT_FALSE(AppDelegate::shouldOpenWindowAtLaunch(setup, true));

    for (const QString& name : {QStringLiteral("QV_GLASS_TEST"), QStringLiteral("QV_DIAG_TEST")}) {
        QProcessEnvironment one;
        one.insert(name, QStringLiteral("1"));
        EXPECT_FALSE(AppDelegate::shouldOpenWindowAtLaunch(one, std::nullopt)) << name.toStdString();
        QProcessEnvironment other;
        other.insert(name, QStringLiteral("yes"));
        EXPECT_TRUE(AppDelegate::shouldOpenWindowAtLaunch(other, std::nullopt)) << name.toStdString();
    }
}

// Only "first" and the file of exactly the size limit are imported. The missing file, the FIFO,
// the folder and the file over the limit each get one line in a single alert. The file with the
// upper-case extension and the .json file are left out without a line.
TEST(AppDelegateTest, OnlyRegularQuorvaneDocumentsUpToTheLimitAreImportedAndTheOthersNamed) {
    TempFolder folder;
    Defaults defaults(folder.path() + QStringLiteral("/defaults.json"));
    QList<QByteArray> imported;
    QList<Alert> told;
    LaunchSteps steps;
    steps.importNotes = [&](const QByteArray& data) { imported << data; };
    steps.tell = [&](const Alert& alert, const std::function<void(int)>& answered) {
        told << alert;
        answered(0);
    };
    AppDelegate delegate(steps, defaults, {});
    const QString first = folder.write(QStringLiteral("a.quorvane"), "first");
    const QString upper = folder.write(QStringLiteral("b.QUORVANE"), "upper");
    const QString other = folder.write(QStringLiteral("c.json"), "other");
    const QByteArray largest(NoteDocument::kMaxBytes, 'x');
    const QString atLimit = folder.write(QStringLiteral("d.quorvane"), largest);
    const QString overLimit = folder.write(QStringLiteral("e.quorvane"), largest + 'x');
    const QString fifo = folder.file(QStringLiteral("f.quorvane"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folderNamed = folder.mkdir(QStringLiteral("g.quorvane"));
    // A writer that comes late: reading the FIFO would wait for it.
    std::thread writer([&fifo] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // O_NONBLOCK makes the open fail when no reader holds the FIFO, so the writer thread ends
        // and can be joined.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            (void)::write(fd, "late", 4);
            ::close(fd);
        }
    });

    QElapsedTimer clock;
    clock.start();
    delegate.openDocuments(
        {first, upper, folder.file(QStringLiteral("missing.quorvane")), other, fifo, overLimit, folderNamed, atLimit});
    EXPECT_LT(clock.elapsed(), 1000) << "the GUI thread waited for a document";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
    writer.join();
    EXPECT_EQ(imported, (QList<QByteArray>{"first", largest}));
    ASSERT_EQ(told.size(), 1);
    const QStringList lines = told.first().text.split(QLatin1Char('\n'));
    // The alert has four lines, one for each file named.
    EXPECT_EQ(lines.size(), 4) << told.first().text.toStdString();
    const auto line = [&lines](const char* name) {
        for (const QString& said : lines)
            if (said.startsWith(QStringLiteral("\u201c%1\u201d: ").arg(QLatin1String(name))))
                return said;
        return QString();
    };
    EXPECT_TRUE(line("missing.quorvane").contains(QStringLiteral("could not be read")));
    EXPECT_TRUE(line("f.quorvane").endsWith(QStringLiteral("not a regular file.")));
    EXPECT_TRUE(line("g.quorvane").endsWith(QStringLiteral("not a regular file.")));
    EXPECT_TRUE(line("e.quorvane").contains(QStringLiteral("larger than 4 MB")));
}

// A loopback server on the engine's port answers for the model list and for speech, but answers
// each transcription with 503 and the reason. Starting the speech server then opens onboarding at
// the engine page, sets the engine's stage to Failed, shows the message with the reason, and
// writes the reason to the server's log.
TEST(AppDelegateTest, ARecogniserThatCannotTranscribeOpensTheEngineSetUpPageWithItsReasonAtLaunch) {
    // A speech server that answers, but whose recogniser would not load: it
    // answers every take with 503 and the reason, as the engine does.
    const QString reason = QStringLiteral("the dictation model in /m did not load: encoder_model.onnx is missing; "
                                          "the set-up fetches it again at the next start");
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(MlxServer::port));
    server.on("GET", "/v1/models", [](const auto&) { return LoopbackHttpServer::Response::json(R"({"data":[]})"); });
    server.on("POST", "/v1/audio/speech",
              [](const auto&) { return LoopbackHttpServer::Response::bytes("RIFF", "audio/wav"); });
    server.on("POST", "/v1/audio/transcriptions", [reason](const auto&) {
        return LoopbackHttpServer::Response::json(R"({"detail":")" + reason.toUtf8() + R"("})", 503);
    });
    QFile::remove(MlxServer::logFile());
    ScopedFakePlatform platform;
    ProgramRoot root;

    LaunchSteps::standard(root).startSpeechServer();

    ASSERT_TRUE(QTest::qWaitFor(
        [&root] { return root.onboarding().view() && root.onboarding().view()->step() == OnboardingStep::Engine; },
        20000))
        << "the engine's set-up page did not open";
    EXPECT_TRUE(root.onboarding().view()->window()->isVisible());
    const QString message = QStringLiteral("Dictation cannot work yet: %1. Quorvane repairs the speech engine at its "
                                           "next start; choose Start Over to repair it now.")
                                .arg(reason);
    EXPECT_EQ(root.engine().stage(), EngineBootstrap::Stage::Failed);
    QStringList shown;
    for (const QLabel* label : root.onboarding().view()->findChildren<QLabel*>())
        if (label->isVisibleTo(root.onboarding().view()))
            shown << label->text();
    EXPECT_TRUE(shown.contains(message)) << shown.join(QLatin1Char('\n')).toStdString();
    QFile log(MlxServer::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("the recogniser cannot transcribe: " + reason.toUtf8()));
}

// The retired model folder is put both in the shared hub cache under HOME and in the program's own
// models folder under XDG_DATA_HOME. Removing retired models deletes only the program's copy and
// stores the flag that marks the clean-up as done. The test then deletes the cache it made.
TEST(AppDelegateTest, TheLaunchRetiresOnlyModelsOfOursAndLeavesTheSharedHubCacheAlone) {
    // The running program's steps, over a root of its own (its settings stand in for the test's).
    ProgramRoot root;
    // The shared model cache of the user's other tools, where the default
    // environment puts it, holding the very model folder we retired.
    const QString home = qEnvironmentVariable("HOME");
    const QString retired = QStringLiteral("models--mlx-community--Qwen2.5-3B-Instruct-4bit");
    const QString hub = home + QStringLiteral("/.cache/huggingface/hub/");
    const auto put = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("weights") == 7;
    };
    ASSERT_TRUE(put(hub + retired + QStringLiteral("/snapshots/a/model.safetensors")));
    ASSERT_TRUE(put(hub + QStringLiteral(".locks/") + retired + QStringLiteral("/a.lock")));
    // The same folder in the program's own models folder is ours to remove.
    const QString ours = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane/models/") + retired;
    ASSERT_TRUE(put(ours + QStringLiteral("/model.npz")));
    Defaults::shared().remove(QStringLiteral("retiredModelsCleaned.v1"));

    LaunchSteps::standard(root).removeRetiredModels();

    EXPECT_TRUE(QFileInfo::exists(hub + retired + QStringLiteral("/snapshots/a/model.safetensors")));
    EXPECT_TRUE(QFileInfo::exists(hub + QStringLiteral(".locks/") + retired + QStringLiteral("/a.lock")));
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_EQ(Defaults::shared().boolean(QStringLiteral("retiredModelsCleaned.v1")), true);
    QDir(home + QStringLiteral("/.cache/huggingface")).removeRecursively();
}

} // namespace
