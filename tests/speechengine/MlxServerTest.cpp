/*
 * Tests the speech engine server launcher against real processes: launching the server script
 * through the interpreter under QV_ENGINE_ROOT, launching it again a bounded number of times when
 * it dies, replacing servers of another build, another run's key or that stay silent, leaving
 * another account's listener alone, and refusing requests that lack this run's key. For each test
 * the fixture installs real Linux process table, child-process and user-account services into
 * Platform and restores the earlier ones afterwards. A PortLock on MlxServer::port is held for the
 * fixture's whole life. Helpers read the engine log, await ensureReady with or without polling,
 * speak test audio with flite, and find the recogniser's runtime workers through /proc so
 * StoppedWorkers can freeze them with SIGSTOP and later kill only those whose pid still names the
 * same process.
 */
#include "engine/MlxServer.h"
#include "engine/EngineHttp.h"
#include "engine/EngineKey.h"
#include "engine/EngineTrust.h"
#include "engine/ForeignListener.h"
#include "engine/Transcriber.h"
#include "platform/Platform.h"
#include "platform/linux/PasswdUserAccount.h"
#include "platform/linux/PdeathsigChildProcesses.h"
#include "platform/linux/ProcProcessTable.h"
#include "state/AppState.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/OtherAccountListener.h"
#include "support/PortLock.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A poll interval no test waits out: a call that finishes polled at most never.
constexpr std::chrono::milliseconds kNoPolling = 1h;

// Reads the whole current engine log; a missing or unreadable log gives an empty array, so a test
// comparing contents sees empty text rather than an error.
QByteArray engineLog() {
    QFile log(MlxServer::logFile());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// True only when ensureReady finishes within 90 s and reports true; running out of time counts as
// not ready.
bool ready(MlxServer& server) {
    auto future = server.ensureReady();
    return awaitFuture(future, 90000) && future.result();
}

// The answer of ensureReady() when it comes without a poll of kNoPolling.
std::optional<bool> answerWithoutPolling(MlxServer& server) {
    // 20 s is far below kNoPolling, so an answer here came from a launch ending or an immediate
    // reply, never from a poll; nullopt marks the timeout, kept apart from a false answer.
    auto future = server.ensureReady();
    if (!awaitFuture(future, 20000))
        return std::nullopt;
    return future.result();
}

// A take of flite's slt voice, which the Linux recogniser understands.
QByteArray spoken(const QString& text) {
    // The wav is written into a temp folder that is removed when this returns, after its bytes
    // have been read.
    TempFolder folder;
    QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                                                text, QStringLiteral("-o"), folder.file(QStringLiteral("take.wav"))});
    return folder.read(QStringLiteral("take.wav"));
}

// The recogniser's runtime workers that process `engine` (any of its threads) started.
QList<pid_t> workersOf(qint64 engine) {
    // Walks every thread of `engine`, because each /proc task's children file lists only the
    // children that thread started.
    QList<pid_t> workers;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(engine);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread whose children file can't be opened, for example one that has ended meanwhile,
        // is skipped.
        QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        // The file holds space-separated pids and ends with a space, so the trimmed empty piece is
        // skipped; a child counts as a worker when its last argument ends in runtime.js, cmdline
        // ending each argument with a NUL.
        for (const QByteArray& child : children.readAll().split(' ')) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child.trimmed())));
            if (!child.trimmed().isEmpty() && command.open(QIODevice::ReadOnly)
                && command.readAll().endsWith(QByteArrayLiteral("runtime.js\0")))
                workers << pid_t(child.trimmed().toInt());
        }
    }
    return workers;
}

// Workers this test stopped (SIGSTOP), each killed at the end by its own id
// while that id is still the worker's: one whose engine was replaced
// meanwhile has nobody left to end it.
class StoppedWorkers {
public:
    // Keeps a reference, so the process table must outlive this object.
    explicit StoppedWorkers(const ProcessTable& processes) : m_processes(processes) {}
    // A worker is killed only while its start time still matches the one recorded, so a pid reused
    // by an unrelated process after the worker ended is never signalled.
    ~StoppedWorkers() {
        for (const pid_t worker : m_stopped) {
            if (m_processes.startTime(worker) == m_started.value(worker))
                ::kill(worker, SIGKILL);
        }
    }
    // Stops every worker of `engine` not stopped yet.
    void stopWorkersOf(qint64 engine) {
        for (const pid_t worker : workersOf(engine)) {
            if (m_stopped.contains(worker))
                continue;
            // The start time is read before the stop; a worker whose start time can't be read or
            // that can't be stopped is not tracked.
            const std::optional<quint64> started = m_processes.startTime(worker);
            if (started && ::kill(worker, SIGSTOP) == 0) {
                m_stopped << worker;
                m_started.insert(worker, *started);
            }
        }
    }
    const QList<pid_t>& stopped() const { return m_stopped; }

private:
    const ProcessTable& m_processes;
    QList<pid_t> m_stopped;
    QHash<pid_t, quint64> m_started;
};

TEST(MlxServerNames, FollowTheEngineRootAndTheBuild) {
    TempFolder root;
    ScopedEnvironment environment("QV_ENGINE_ROOT", QFile::encodeName(root.path()));
    // The interpreter path is built from QV_ENGINE_ROOT.
    EXPECT_EQ(MlxServer::interpreter(), root.path() + QStringLiteral("/mlx-venv/bin/python"));
    // The local model counts only once its config is there.
    root.mkdir(QStringLiteral("models/parakeet-tdt-0.6b-v3-bf16"));
    // Until config.json exists in the local model folder, the reference falls back to the hub
    // name; once it exists, the reference is that folder's path.
    EXPECT_EQ(MlxServer::parakeetModelRef(), QStringLiteral("mlx-community/parakeet-tdt-0.6b-v3"));
    root.write(QStringLiteral("models/parakeet-tdt-0.6b-v3-bf16/config.json"), "{}");
    EXPECT_EQ(MlxServer::parakeetModelRef(), root.path() + QStringLiteral("/models/parakeet-tdt-0.6b-v3-bf16"));

    // The build marker carries the application version; with no version, the script's first line
    // says "dev", which is what the launch test expects, so the version is cleared again here.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    EXPECT_EQ(MlxServer::buildMarker(), QStringLiteral("# quorvane engine 1.4.2"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_TRUE(MlxServer::script().startsWith(QStringLiteral("# quorvane engine dev\n")));
}

TEST(EngineTrust, ExportsTheCertificateListOnlyWhenItExists) {
    QProcessEnvironment inherited;
    inherited.insert(QStringLiteral("SSL_CERT_FILE"), QStringLiteral("/etc/inherited.pem"));
    // An empty path or a path to no file returns the inherited environment unchanged, its
    // SSL_CERT_FILE included; only an existing list sets both variables to its path.
    EXPECT_EQ(EngineTrust::environment(inherited, {}), inherited);
    EXPECT_EQ(EngineTrust::environment(inherited, QStringLiteral("/nowhere/cacert.pem")), inherited);

    TempFolder folder;
    const QString list = folder.write(QStringLiteral("cacert.pem"), "certificates");
    const QProcessEnvironment child = EngineTrust::environment(inherited, list);
    EXPECT_EQ(child.value(QStringLiteral("SSL_CERT_FILE")), list);
    EXPECT_EQ(child.value(QStringLiteral("REQUESTS_CA_BUNDLE")), list);
}

class MlxServerTest : public testing::Test {
protected:
    // Each test needs a built engine folder, and the ASSERT ends the test here without one; both
    // log files are removed so each test reads only its own log.
    void SetUp() override {
        engine = TestEngine::folder();
        ASSERT_FALSE(engine.isEmpty());
        environment.set("QV_ENGINE_ROOT", QFile::encodeName(engine));
        QFile::remove(MlxServer::logFile());
        QFile::remove(MlxServer::previousLogFile());
        // Real servers are launched, found and replaced through the real process services.
        Platform services = Platform::current();
        services.processTable = &processes;
        services.childProcesses = &children;
        services.userAccount = &account;
        // install returns the services in place before, which TearDown puts back.
        previous = Platform::install(services);
    }
    // Platform services are put back first, then any process this test ran outside MlxServer is
    // killed so the port is free for the next test.
    void TearDown() override {
        Platform::install(previous);
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        // On failure the log is printed before it is removed.
        if (HasFailure())
            std::cerr << "engine log:\n" << engineLog().constData();
        QFile::remove(MlxServer::logFile());
    }

    // Runs the server script as a build with `marker` would, outside any
    // MlxServer, with `key` as its engine key.
    void startOtherServer(const QString& marker, const QByteArray& key) {
        // The script starts with the build marker, so replacing its first buildMarker().size()
        // characters swaps in `marker` even when the two differ in length.
        QString script = MlxServer::script();
        script.replace(0, MlxServer::buildMarker().size(), marker);
        QProcessEnvironment launched = QProcessEnvironment::systemEnvironment();
        // The key goes into the variable named by EngineKey::kVariable; a key other than this
        // run's makes a server that refuses this run's requests.
        launched.insert(QLatin1String(EngineKey::kVariable), QString::fromLatin1(key));
        other.setProcessEnvironment(launched);
        // Output is merged and discarded, so the server can't block on a full pipe.
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.setStandardOutputFile(QProcess::nullDevice());
        // Same host and port arguments as MlxServer uses, but with no log folder.
        other.start(MlxServer::interpreter(),
                    {QStringLiteral("-c"), script, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QStringLiteral("50061")});
        ASSERT_TRUE(other.waitForStarted());
        // A separate MlxServer only probes isUp, waiting up to 30 s for the port to answer before
        // the test goes on.
        MlxServer probe;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto up = probe.isUp();
                return awaitFuture(up) && up.result();
            },
            30000));
    }

    // Held for the fixture's whole life; declared first, it is built before the other members and
    // destroyed after them.
    PortLock portLock{MlxServer::port};
    ProcProcessTable processes;
    PdeathsigChildProcesses children;
    PasswdUserAccount account;
    Platform previous;
    QString engine;
    ScopedEnvironment environment;
    // A server or listener run outside any MlxServer; TearDown kills it if it is still running.
    QProcess other;
};

TEST_F(MlxServerTest, LaunchesTheServerTranscribesAndLaunchesItAgainWhenKilled) {
    MlxServer server;
    // The ready flag is cleared first, so reading it as true afterwards can only come from this
    // launch.
    AppState::shared().setServerReady(false);
    // Two callers at once share one launch.
    auto first = server.ensureReady();
    ASSERT_TRUE(ready(server));
    ASSERT_TRUE(awaitFuture(first));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(AppState::shared().serverReady());
    const qint64 pid = server.processId();
    ASSERT_GT(pid, 0);
    // The command line shows the engine folder's interpreter, the script passed with -c and
    // beginning with the dev marker, and host, port and log-folder arguments last.
    const auto command = processes.commandLine(qint32(pid));
    ASSERT_TRUE(command.has_value());
    EXPECT_TRUE(command->startsWith(engine + QStringLiteral("/mlx-venv/bin/python -c # quorvane engine dev")))
        << command->toStdString();
    EXPECT_TRUE(command->endsWith(QStringLiteral("--host 127.0.0.1 --port 50061 --log-dir ") + MlxServer::logFolder()));
    EXPECT_TRUE(engineLog().contains("Uvicorn running on http://127.0.0.1:50061"));

    auto warmed = server.warmUp();
    ASSERT_TRUE(awaitFuture(warmed, 60000));
    // No line per request.
    EXPECT_FALSE(engineLog().contains("HTTP/1.1\" 200")) << engineLog().constData();

    // A real recording sent through the launched server; only the end of the phrase is checked, so
    // small slips in recognising the earlier words don't fail the test.
    auto heard =
        Transcriber::transcribe(spoken(QStringLiteral("please schedule a meeting with the marketing team")), 60);
    ASSERT_TRUE(awaitFuture(heard, 60000));
    EXPECT_TRUE(heard.result().contains(QStringLiteral("marketing team"))) << heard.result().toStdString();

    // A server that dies is noticed at the next call and launched again.
    ::kill(pid_t(pid), SIGKILL);
    // Waits until signal 0 fails, meaning the pid is gone, so the next ready() sees a dead server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 5000));
    ASSERT_TRUE(ready(server));
    const qint64 relaunched = server.processId();
    EXPECT_GT(relaunched, 0);
    EXPECT_NE(relaunched, pid);
    // The log names the signal and counts this launch against the limit of three.
    EXPECT_TRUE(engineLog().contains("[quorvane] the engine had stopped (signal 9); launching it again (1 of 3)\n"))
        << engineLog().constData();
    // The killed server's log is kept beside the new one.
    QFile previous(MlxServer::previousLogFile());
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_TRUE(previous.readAll().contains("Uvicorn running on http://127.0.0.1:50061"));

    // After stop() the server holds no pid and the relaunched process no longer exists.
    server.stop();
    EXPECT_EQ(server.processId(), 0);
    EXPECT_NE(::kill(pid_t(relaunched), 0), 0);
}

TEST_F(MlxServerTest, WithoutAnInterpreterItNotesWhyAndGivesUpAtOnce) {
    TempFolder root;
    environment.set("QV_ENGINE_ROOT", QFile::encodeName(root.path()));
    MlxServer server;
    // With polls an hour apart, only the failed launch itself can end the wait within
    // answerWithoutPolling's 20 s.
    server.setPollInterval(kNoPolling);
    EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_EQ(server.processId(), 0);
    // When the interpreter path is not a symlink, the log says so on its second line.
    EXPECT_EQ(engineLog(), "[quorvane] engine not started: no runnable interpreter at " + QFile::encodeName(root.path())
                               + "/mlx-venv/bin/python\nsymlink points to: not a symlink\n");

    QFile(MlxServer::logFile()).remove();
    root.mkdir(QStringLiteral("mlx-venv/bin"));
    // A dangling symlink: the log gives the target it points to.
    QFile::link(QStringLiteral("/nowhere/python3"), root.file(QStringLiteral("mlx-venv/bin/python")));
    EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_TRUE(engineLog().endsWith("/mlx-venv/bin/python\nsymlink points to: /nowhere/python3\n"));

    // There but not runnable: the start is not waited for, and its failure
    // ends the wait at once.
    QFile(MlxServer::logFile()).remove();
    // The symlink is replaced by a plain file holding text.
    QFile::remove(root.file(QStringLiteral("mlx-venv/bin/python")));
    root.write(QStringLiteral("mlx-venv/bin/python"), "not a program\n");
    EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_EQ(server.processId(), 0);
    EXPECT_TRUE(engineLog().startsWith("[quorvane] engine not started: ")) << engineLog().constData();
}

// A server slow to end (this one ignores SIGTERM) is not waited for: it is
// forgotten at once, and killed when the wait for its end runs out.
TEST_F(MlxServerTest, EndingAServerDoesNotWaitForIt) {
    TempFolder root;
    environment.set("QV_ENGINE_ROOT", QFile::encodeName(root.path()));
    // A shell script standing in as interpreter, made runnable by its owner, that ignores TERM and
    // sleeps for 60 s.
    const QString python = root.write(QStringLiteral("mlx-venv/bin/python"), "#!/bin/sh\ntrap '' TERM\nsleep 60\n");
    QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MlxServer server;
    server.setPollInterval(kNoPolling);
    (void)server.ensureReady();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.processId() > 0; }, 10000));
    const qint64 pid = server.processId();
    // Waits until /proc shows the process, so the checks after end() refer to a running process.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.commandLine(qint32(pid)).has_value(); }, 5000));

    // end() returns at once: processId is already 0 and the future pending while the process
    // lives; the future finishes only after the process has been killed, within 20 s here.
    QFuture<void> ended = server.end();
    EXPECT_EQ(server.processId(), 0);
    EXPECT_FALSE(ended.isFinished());
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    ASSERT_TRUE(awaitFuture(ended, 20000));
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST_F(MlxServerTest, AServerThatKeepsDyingIsLaunchedAgainOnlyABoundedNumberOfTimes) {
    TempFolder root;
    environment.set("QV_ENGINE_ROOT", QFile::encodeName(root.path()));
    // Each launch appends a line to a file in the engine root and exits at once, so launches can
    // be counted.
    const QString interpreter =
        root.write(QStringLiteral("mlx-venv/bin/python"), "#!/bin/sh\necho launched >> \"$QV_ENGINE_ROOT/launches\"\n");
    QFile::setPermissions(interpreter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MlxServer server;
    // A launched server that ends ends the wait for it, and so does one held that has ended.
    server.setPollInterval(kNoPolling);
    // The calls beyond the limit launch nothing: with the log's limit of three, six calls give
    // four launches, the first and three more.
    for (int call = 0; call < MlxServer::maxRelaunches + 3; ++call)
        EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_EQ(root.read(QStringLiteral("launches")).count("launched"), 1 + MlxServer::maxRelaunches);
    EXPECT_TRUE(engineLog().contains("launching it again (3 of 3)"));
}

TEST_F(MlxServerTest, AForeignListenerIsUsedAsItIsAndNeverSignalled) {
    LoopbackHttpServer foreign; // not found for everything
    ASSERT_TRUE(foreign.listen(MlxServer::port));
    MlxServer server;
    // A listener already answering HTTP counts as up and is used without launching anything, so
    // processId stays 0; the first request it saw was for /v1/models.
    EXPECT_TRUE(ready(server));
    EXPECT_EQ(server.processId(), 0);
    EXPECT_EQ(foreign.requests().value(0).path, "/v1/models");

    // Something that answers, but not in HTTP, is up as well.
    foreign.setFallback([](const auto&) {
        LoopbackHttpServer::Response garbled;
        garbled.raw = "SSH-2.0-OpenSSH_9.2\r\n";
        return garbled;
    });
    auto garbled = server.isUp();
    ASSERT_TRUE(awaitFuture(garbled));
    EXPECT_TRUE(garbled.result());

    // Answering 5xx is not up; with nothing to launch there is nothing to wait for.
    foreign.setFallback([](const auto&) { return LoopbackHttpServer::Response::json("{}", 503); });
    // An empty engine root leaves nothing to launch, so the answer is false without a poll.
    TempFolder empty;
    environment.set("QV_ENGINE_ROOT", QFile::encodeName(empty.path()));
    server.setPollInterval(kNoPolling);
    EXPECT_EQ(answerWithoutPolling(server), false);
}

TEST_F(MlxServerTest, AListenerOfAnotherAccountIsSentNothingAndNeitherAdoptedNorEnded) {
    // The test runs only where the harness can start a listener as another user.
    if (!OtherAccountListener::canStart())
        GTEST_SKIP() << "only root can run a listener as another account";
    OtherAccountListener other;
    ASSERT_EQ(other.start(QStringLiteral("127.0.0.1"), MlxServer::port), MlxServer::port);
    MlxServer server;
    // A short poll interval and silence limit let both attempts end inside answerWithoutPolling's
    // 20 s.
    server.setPollInterval(100ms);
    server.setSilenceLimit(1s);
    EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_EQ(answerWithoutPolling(server), false);
    EXPECT_EQ(server.processId(), 0) << "no server of the program's own can take the port";
    auto up = server.isUp();
    ASSERT_TRUE(awaitFuture(up));
    EXPECT_FALSE(up.result());
    // warmUp still finishes within 10 s although nothing is up.
    ASSERT_TRUE(awaitFuture(server.warmUp(), 10000));

    // The message for a port held by another account; both the failed transcription and the
    // diagnosis carry exactly this text.
    const QString held = ForeignListener::message(MlxServer::port);
    auto take = Transcriber::transcribe(spoken(QStringLiteral("my private words")), 10);
    ASSERT_TRUE(awaitFuture(take, 10000));
    // result() rethrows the failure stored in the future, so reaching ADD_FAILURE means a
    // transcript came back instead.
    try {
        take.result();
        ADD_FAILURE() << "a transcript came: " << take.result().toStdString();
    } catch (const Transcriber::RequestFailed& failure) {
        EXPECT_TRUE(failure.heldByAnotherAccount);
        EXPECT_EQ(failure.message, held);
    }
    // 64 zero bytes serve as audio; only the diagnosis fields are checked.
    const Transcriber::Diagnosis diagnosis = awaitResult(Transcriber::diagnose(QByteArray(64, '\0'), 10));
    EXPECT_TRUE(diagnosis.heldByAnotherAccount);
    EXPECT_EQ(diagnosis.error, held);

    EXPECT_EQ(other.received(), QByteArray()) << "no probe, key, audio or text reaches another account";
    EXPECT_TRUE(other.running()) << "another account's listener is never ended";
    // Across every call above, the message is logged exactly once.
    EXPECT_EQ(engineLog().count(("[quorvane] " + held + "\n").toUtf8()), 1) << engineLog().constData();
}

TEST_F(MlxServerTest, AServerOfAnotherBuildOrRunIsReplacedAndOneThatTakesThisRunsKeyKept) {
    // Another build's marker with this run's key: the server is replaced, the other process ends
    // and MlxServer launches its own.
    startOtherServer(QStringLiteral("# quorvane engine 0.0.9"), EngineKey::value());
    MlxServer server;
    ASSERT_TRUE(ready(server));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 5000));
    EXPECT_GT(server.processId(), 0);
    server.stop();

    // Of this build but launched by another run: it would refuse every request.
    startOtherServer(MlxServer::buildMarker(), QByteArrayLiteral("another run's key"));
    MlxServer replacing;
    ASSERT_TRUE(ready(replacing));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 5000));
    EXPECT_GT(replacing.processId(), 0);
    replacing.stop();

    // This build and this run's key: the server is kept, processId stays 0 because MlxServer did
    // not launch it, and the other process keeps running.
    startOtherServer(MlxServer::buildMarker(), EngineKey::value());
    MlxServer second;
    EXPECT_TRUE(ready(second));
    EXPECT_EQ(second.processId(), 0);
    EXPECT_EQ(other.state(), QProcess::Running);
}

// The HTTP status of `request` sent as any other local client would send it.
int statusOf(const QNetworkRequest& request, const QByteArray& verb) {
    // Sends with an empty body; returns 0 when no reply comes within 30 s, otherwise the reply's
    // HTTP status attribute.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, QByteArray()));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST_F(MlxServerTest, OnlyThisRunOfTheProgramMayDriveTheServerItLaunched) {
    MlxServer server;
    ASSERT_TRUE(ready(server));
    // A file in the engine folder that the clear request would remove; that it still exists after
    // the refused requests shows none of them acted.
    const QString adapter = engine + QStringLiteral("/voice-adapter.npz");
    {
        QFile file(adapter);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's adapter");
    }
    const QUrl clear = MlxServer::baseURL().resolved(QUrl(QStringLiteral("v1/quorvane/adapt/clear")));

    // A page's request is refused even when it carries the key.
    QNetworkRequest fromPage(clear);
    // An Origin header makes the request refused with 403 even though it is signed.
    fromPage.setRawHeader("Origin", "http://example.invalid");
    EngineKey::sign(fromPage);
    EXPECT_EQ(statusOf(fromPage, "POST"), 403);
    // As through a name of the page's own that leads here.
    QNetworkRequest throughAnotherName(clear);
    // A Host header naming another host and port is refused with 403 despite the key.
    throughAnotherName.setRawHeader("Host", "attacker.example:50061");
    EngineKey::sign(throughAnotherName);
    EXPECT_EQ(statusOf(throughAnotherName, "POST"), 403);
    // No key gives 401, and so does a key of the right length but the wrong content.
    EXPECT_EQ(statusOf(QNetworkRequest(clear), "POST"), 401);
    QNetworkRequest wrongKey(clear);
    wrongKey.setRawHeader(EngineKey::kHeader, QByteArray(EngineKey::value().size(), '0'));
    EXPECT_EQ(statusOf(wrongKey, "POST"), 401);
    EXPECT_TRUE(QFileInfo::exists(adapter));

    // The program's own requests are served.
    const HttpAnswer status = awaitResult(EngineHttp::send(
        QNetworkRequest(MlxServer::baseURL().resolved(QUrl(QStringLiteral("v1/quorvane/adapt/status")))), "GET", {},
        10000));
    EXPECT_EQ(status.status, 200) << status.body.constData();
    QFile::remove(adapter);
    server.stop();
}

TEST_F(MlxServerTest, AServerThatTakesConnectionsButAnswersNothingIsReplacedAfterTheSilenceLimit) {
    MlxServer server;
    server.setPollInterval(100ms);
    server.setSilenceLimit(2s);
    ASSERT_TRUE(ready(server));
    // A healthy launch is not reported as a silent replacement.
    EXPECT_FALSE(server.lastSilentReplacement());
    // The spy starts after the first launch, so it counts only launches after the freeze.
    QSignalSpy launched(&server, &MlxServer::launchedServerReady);
    // Stopped, it still takes connections (the kernel accepts them) but answers nothing.
    const qint64 stuck = server.processId();
    // SIGSTOP freezes the server process while its socket stays open.
    ASSERT_EQ(::kill(pid_t(stuck), SIGSTOP), 0);
    // With a 2 s silence limit, ready() replaces the frozen server, which is killed rather than
    // left stopped.
    ASSERT_TRUE(ready(server));
    EXPECT_NE(server.processId(), stuck);
    EXPECT_EQ(launched.count(), 1) << "the replacement knows nothing of what the stuck one was told";
    EXPECT_NE(::kill(pid_t(stuck), 0), 0) << "the stuck server is gone";
    EXPECT_TRUE(server.lastSilentReplacement());
    EXPECT_TRUE(engineLog().contains("[quorvane] the engine took connections but answered no request for 2 s; "
                                     "replaced it\n"))
        << engineLog().constData();
    server.stop();

    // A silent listener of this engine folder that no server here holds goes the same way.
    other.start(MlxServer::interpreter(),
                {QStringLiteral("-c"), QStringLiteral("import socket, time\n"
                                                      "s = socket.socket()\n"
                                                      "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                                      "s.bind(('127.0.0.1', 50061))\n"
                                                      "s.listen(8)\n"
                                                      "time.sleep(600)\n")});
    ASSERT_TRUE(other.waitForStarted());
    MlxServer probe;
    // Waits until the process table shows a listener on the port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.listener(MlxServer::port).has_value(); }, 10000));
    MlxServer second;
    second.setPollInterval(100ms);
    second.setSilenceLimit(2s);
    // The new server replaces the silent listener: its process ends and `second` launches its own.
    EXPECT_TRUE(ready(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 5000));
    EXPECT_GT(second.processId(), 0);
    second.stop();
}

// The engine's model list answers a server error while its recogniser does not
// answer. A worker stopped once is ended and started again by the engine
// itself, and the server kept; a server whose every new worker stops too is
// replaced once the silence limit is over.
TEST_F(MlxServerTest, AServerWhoseRecogniserStopsAnsweringMendsItOrIsReplaced) {
    MlxServer server;
    server.setPollInterval(100ms);
    server.setSilenceLimit(4s);
    ASSERT_TRUE(ready(server));
    const qint64 engine = server.processId();
    // True only when a fixed phrase is transcribed within 60 s and its end is heard.
    const auto heard = [] {
        auto take =
            Transcriber::transcribe(spoken(QStringLiteral("please schedule a meeting with the marketing team")), 60);
        return awaitFuture(take, 60000) && take.result().contains(QStringLiteral("marketing team"));
    };
    StoppedWorkers workers(processes);
    // The fresh engine has exactly one worker at first.
    workers.stopWorkersOf(engine);
    ASSERT_EQ(workers.stopped().size(), 1);
    // After that single freeze the same engine stays, not counted as a silent replacement.
    ASSERT_TRUE(ready(server));
    EXPECT_EQ(server.processId(), engine);
    EXPECT_FALSE(server.lastSilentReplacement());
    EXPECT_NE(::kill(workers.stopped().first(), 0), 0) << "the stopped worker was ended";
    EXPECT_TRUE(heard());

    QSignalSpy launched(&server, &MlxServer::launchedServerReady);
    auto replaced = server.ensureReady();
    // Each poll also stops any new worker of the old engine, so every worker it starts freezes too
    // and the engine is replaced after 4 s of silence; the new engine's workers are never stopped,
    // so heard() works again afterwards.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            workers.stopWorkersOf(engine);
            return replaced.isFinished();
        },
        90000));
    ASSERT_TRUE(replaced.isFinished());
    EXPECT_TRUE(replaced.result());
    // More than one worker stopped shows the old engine kept starting fresh ones.
    EXPECT_GT(workers.stopped().size(), 1);
    EXPECT_NE(server.processId(), engine);
    EXPECT_NE(::kill(pid_t(engine), 0), 0) << "the engine whose recogniser did not answer is gone";
    EXPECT_EQ(launched.count(), 1);
    EXPECT_TRUE(server.lastSilentReplacement());
    EXPECT_TRUE(engineLog().contains("[quorvane] the engine's recogniser answered no request for 4 s; replaced the "
                                     "engine\n"))
        << engineLog().constData();
    EXPECT_TRUE(heard());
    server.stop();
}

TEST_F(MlxServerTest, TheProgramStartsTheServerAndLeavesNoServerBehindWhenItEnds) {
    // The program binary sits one directory above the test binary.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../quorvane");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // Even a program killed outright takes its server with it.
    {
        QProcess quorvane;
        // A user who finished onboarding: the launch then starts the server.
        TempFolder config;
        // A temp XDG_CONFIG_HOME holds defaults marking onboarding done and no window at launch.
        config.write(QStringLiteral("Quorvane/defaults.json"), R"({"onboardingDone":true,"openWindowAtLaunch":false})");
        QProcessEnvironment programEnvironment = QProcessEnvironment::systemEnvironment();
        programEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Off the harness display: its key grabs would take the desktop tests' keys.
        programEnvironment.remove(QStringLiteral("DISPLAY"));
        programEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        quorvane.setProcessEnvironment(programEnvironment);
        quorvane.setStandardOutputFile(QProcess::nullDevice());
        quorvane.setStandardErrorFile(QProcess::nullDevice());
        quorvane.start(program, {});
        ASSERT_TRUE(quorvane.waitForStarted());
        MlxServer probe;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto up = probe.isUp();
                return awaitFuture(up) && up.result();
            },
            30000));
        // The listener on the port runs the engine interpreter, so it is the server the program
        // launched.
        const auto server = processes.listener(MlxServer::port);
        ASSERT_TRUE(server.has_value());
        EXPECT_TRUE(processes.commandLine(server->pid).value_or(QString()).startsWith(MlxServer::interpreter()));

        ::kill(pid_t(quorvane.processId()), SIGKILL);
        ASSERT_TRUE(quorvane.waitForFinished(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(server->pid, 0) != 0; }, 10000));
    }
}

} // namespace
