// Supervision of the cleanup language-model server against a stand-in server
// (tests/support/llm_fixture) launched through a fake engine interpreter.
#include "engine/LlmServer.h"
#include "cleanup/CleanupEngine.h"
#include "engine/EngineKey.h"
#include "engine/ForeignListener.h"
#include "engine/MlxServer.h"
#include "platform/linux/PdeathsigChildProcesses.h"
#include "platform/linux/ProcProcessTable.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/LlmFixture.h"
#include "support/OtherAccountListener.h"
#include "support/TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Signal 0 delivers nothing and only checks that the process exists and can be signalled. A pid of
// zero or below is rejected first because kill() would then address a whole process group and
// could report a server as alive after it is gone.
bool processExists(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Turns the event loop until the future finishes, for 40 seconds by default. A timeout yields
// false, so ASSERT_TRUE stops the test before anything reads the result of an unfinished future.
template <typename T> bool finishes(const QFuture<T>& future, int timeoutMs = 40000) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// Each test gets a fresh engine folder and fixture server. The real process table and
// child-process service are installed over the fake platform, so launches, lookups by port and
// stops act on real processes and ports.
class LlmServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before any LlmServer is built, so interpreter lookups and the engine's files resolve
        // inside this test's temporary folder.
        qputenv("QV_ENGINE_ROOT", engine.path().toUtf8());
        // Servers are launched, found and replaced for real.
        Platform services = Platform::current();
        services.processTable = &processes;
        services.childProcesses = &children;
        Platform::install(services);
    }
    void TearDown() override { qunsetenv("QV_ENGINE_ROOT"); }

    // Links the system python3 into the venv's bin folder, which is enough for
    // LlmServer::venvPython to find an interpreter. Tests differ in which venv name they use.
    void installInterpreter(const QString& venv = QStringLiteral("llm-venv")) {
        engine.mkdir(venv + "/bin");
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), engine.file(venv + "/bin/python")));
    }

    // A server this test starts itself, as an earlier launch would have left it.
    void startForeignServer(const QString& model) { ASSERT_TRUE(fixture.start(model)); }

    // 50 ms between polls times 600 attempts bounds the wait for a launched server at about 30
    // seconds. That fits inside the 40-second default of finishes(). Each probe gives up after one
    // second.
    static LlmServer::Config config() {
        LlmServer::Config config;
        config.model = QStringLiteral("test/model-a");
        config.pollSleep = std::chrono::milliseconds(50);
        config.pollAttempts = 600;
        config.probeTimeout = std::chrono::milliseconds(1000);
        return config;
    }

    ProcProcessTable processes;
    PdeathsigChildProcesses children;
    ScopedFakePlatform fakes;
    TempFolder engine;
    LlmFixture fixture;
};

TEST_F(LlmServerTest, ModelAndInterpreterFollowTheEnvironmentAndTheEngineFolder) {
    // A variable that is set but empty yields an empty model, not the default. Only an unset
    // variable falls back to the built-in model.
    qputenv("QV_CLEANUP_MODEL", "");
    EXPECT_EQ(LlmServer::modelFromEnvironment(), QString()) << "present but empty still counts";
    qputenv("QV_CLEANUP_MODEL", "org/other");
    EXPECT_EQ(LlmServer::modelFromEnvironment(), QStringLiteral("org/other"));
    qunsetenv("QV_CLEANUP_MODEL");
    EXPECT_EQ(LlmServer::modelFromEnvironment(), QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit"));

    // No venv exists yet, so there is no interpreter. Once both venvs exist, the mlx-venv
    // interpreter is the one chosen.
    EXPECT_EQ(LlmServer::venvPython(), std::nullopt);
    installInterpreter("llm-venv");
    EXPECT_EQ(LlmServer::venvPython(), std::optional<QString>(engine.file("llm-venv/bin/python")));
    installInterpreter("mlx-venv");
    EXPECT_EQ(LlmServer::venvPython(), std::optional<QString>(engine.file("mlx-venv/bin/python")));

    // Only an interpreter that carries the server package serves a model.
    EXPECT_FALSE(LlmServer::modelPackaged());
    engine.write("mlx-venv/lib/python3.11/site-packages/mlx_audio/__init__.py", "");
    EXPECT_FALSE(LlmServer::modelPackaged());
    engine.write("mlx-venv/lib/python3.11/site-packages/mlx_lm/__init__.py", "");
    EXPECT_TRUE(LlmServer::modelPackaged());

    // The three command lines pin the match. The model must equal the argument exactly, so
    // "a/b-8bit" fails for "a/b". The model must also be followed by further arguments, so a line
    // ending right after "a/b" fails.
    EXPECT_TRUE(LlmServer::servesModel("/e/llm-venv/bin/python -m mlx_lm server --model a/b --host x", "a/b"));
    EXPECT_FALSE(LlmServer::servesModel("/e/llm-venv/bin/python -m mlx_lm server --model a/b-8bit --host", "a/b"));
    EXPECT_FALSE(LlmServer::servesModel("/e/llm-venv/bin/python -m mlx_lm server --model a/b", "a/b"));
}

TEST_F(LlmServerTest, WithoutAnInterpreterNothingIsLaunched) {
    LlmServer server(config());
    // With no interpreter the future still finishes, and no process is launched or owned.
    const auto started = server.ensureStarted();
    ASSERT_TRUE(finishes(started));
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_FALSE(server.isReady());
}

TEST_F(LlmServerTest, ReadyOnlyOnceTheModelListAnswers200AndTheWarmUpSucceeds) {
    installInterpreter();
    // A 503 from /v1/models counts as down. Waiting for three probes shows the server keeps
    // polling instead of finishing the start.
    fixture.script({{"models_status", 503}});
    LlmServer server(config());
    const auto started = server.ensureStarted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.requests("/v1/models").size() >= 3; }, 10000));
    EXPECT_TRUE(server.ownsProcess());
    EXPECT_FALSE(started.isFinished()) << "503 counts as down: still polling";
    EXPECT_FALSE(server.isReady());

    fixture.script({{"models_status", 200}});
    ASSERT_TRUE(finishes(started));
    EXPECT_TRUE(server.isReady());
    // Readiness needs exactly one warm-up chat request with a JSON body: the configured model, one
    // user message and max_tokens 4.
    const QList<QJsonObject> warmUps = fixture.requests("/v1/chat/completions");
    ASSERT_EQ(warmUps.size(), 1);
    EXPECT_EQ(warmUps[0].value("content_type").toString(), "application/json");
    EXPECT_EQ(warmUps[0].value("body").toObject(),
              QJsonDocument::fromJson(R"({"model":"test/model-a","messages":[{"role":"user","content":"Say ready."}],
                                          "max_tokens":4})")
                  .object());

    // The launch is the engine's interpreter running the package's own
    // server under our guard.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(server.processId()));
    // /proc/<pid>/cmdline holds NUL-separated arguments. Element 0 is the interpreter, 1 is -c and
    // 2 is the guard script's text. Elements 3 to 11 are the nine module and server arguments,
    // ending with port 50062.
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    EXPECT_EQ(arguments.value(1), "-c");
    EXPECT_TRUE(arguments.value(2).startsWith("# The guard Quorvane runs the cleanup model server under."));
    EXPECT_EQ(arguments.mid(3, 9), (QList<QByteArray>{"-m", "mlx_lm", "server", "--model", "test/model-a", "--host",
                                                      "127.0.0.1", "--port", "50062"}));

    // A later warm-up that gets 500 clears readiness even though earlier ones succeeded.
    fixture.script({{"chat_status", 500}});
    const auto warmed = server.warmUp();
    ASSERT_TRUE(finishes(warmed));
    EXPECT_FALSE(server.isReady()) << "the last warm-up decides";
}

TEST_F(LlmServerTest, TheLaunchedServerEndsWithThisProgramEvenWhenItIsKilled) {
    // The interpreter notes the signal it gets when its parent dies, then runs the stand-in server.
    const QString python = engine.write(QStringLiteral("llm-venv/bin/python"), R"(#!/usr/bin/python3
import ctypes, os, sys
PR_GET_PDEATHSIG = 2
signal = ctypes.c_int(-1)
ctypes.CDLL(None).prctl(PR_GET_PDEATHSIG, ctypes.byref(signal))
with open(os.path.join(os.environ["QV_ENGINE_ROOT"], "parent-death-signal"), "w") as note:
    note.write(str(signal.value))
os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv[1:])
)");
    // Owner-only permissions are enough to run the script as this account's interpreter.
    ASSERT_TRUE(QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_TRUE(server.isReady());
    EXPECT_EQ(engine.read(QStringLiteral("parent-death-signal")), QByteArray::number(SIGTERM));
}

TEST_F(LlmServerTest, AServerThisProcessDidNotStartIsUsedAndLeftRunning) {
    installInterpreter();
    startForeignServer("test/model-a");
    QList<int> portsChecked;
    std::function<bool(const QString&)> keep;
    // The injected check records each port it is asked about and keeps the predicate for later
    // calls. It then answers with a ready future of false.
    LlmServer server(config(), [&](quint16 port, std::function<bool(const QString&)> test) {
        portsChecked.append(port);
        keep = std::move(test);
        return QtFuture::makeReadyFuture(false);
    });
    const auto started = server.ensureStarted();
    ASSERT_TRUE(finishes(started));
    // Only the cleanup server's port, 50062, is checked, exactly once.
    EXPECT_EQ(portsChecked, QList<int>{50062});
    ASSERT_TRUE(keep);
    // The kept predicate accepts a server of the configured model and rejects one of another
    // model.
    EXPECT_TRUE(keep("/x/llm-venv/bin/python -m mlx_lm server --model test/model-a --host 127.0.0.1"));
    EXPECT_FALSE(keep("/x/llm-venv/bin/python -m mlx_lm server --model test/model-b --host 127.0.0.1"));
    EXPECT_TRUE(server.isReady());
    EXPECT_FALSE(server.ownsProcess());

    // Stopping a server that is not owned only drops readiness. The process keeps running and
    // still answers isUp.
    server.stopIfOwned();
    EXPECT_FALSE(server.isReady());
    EXPECT_TRUE(fixture.running());
    auto up = server.isUp();
    ASSERT_TRUE(finishes(up));
    EXPECT_TRUE(up.result());
}

TEST_F(LlmServerTest, AListenerOfAnotherAccountIsSentNothingAndTheCleanupGoesWithoutIt) {
    if (!OtherAccountListener::canStart())
        GTEST_SKIP() << "only root can run a listener as another account";
    installInterpreter();
    OtherAccountListener other;
    // The other account's listener takes the fixture port before any launch, so the program's own
    // server can never bind it.
    ASSERT_EQ(other.start(QStringLiteral("127.0.0.1"), LlmFixture::kPort), LlmFixture::kPort);
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    // A second ensureStarted must not repeat the notice: the log is expected to hold the
    // foreign-listener message exactly once across both calls.
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_FALSE(server.isReady());
    EXPECT_FALSE(server.ownsProcess()) << "no server of the program's own can take the port";
    const QFuture<bool> up = server.isUp();
    ASSERT_TRUE(finishes(up));
    EXPECT_FALSE(up.result());

    // The dictated text and the dictionary words stay here.
    Defaults defaults(engine.file(QStringLiteral("defaults.json")));
    // The cleanup runs against the server that never became ready. It ends with nullopt and sends
    // nothing to the port.
    CleanupEngine cleanup(defaults, server);
    const auto cleaned = cleanup.runLocalLLMClean(QStringLiteral("my private words"), false, {}, std::nullopt);
    ASSERT_TRUE(finishes(cleaned));
    EXPECT_EQ(cleaned.result(), std::nullopt);

    EXPECT_EQ(other.received(), QByteArray()) << "no probe, key or text reaches another account";
    // The listener of another account is left running by every step above.
    EXPECT_TRUE(other.running()) << "another account's listener is never ended";
    QFile log(MlxServer::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(("[quorvane] " + ForeignListener::message(LlmFixture::kPort) + "\n").toUtf8()), 1);
}

TEST_F(LlmServerTest, ALeftoverServerOfAnotherModelIsReplacedOneOfTheSameModelKept) {
    installInterpreter();
    ASSERT_TRUE(fixture.start("test/model-b", engine.file("llm-venv/bin/python")));
    {
        LlmServer server(config());
        ASSERT_TRUE(finishes(server.ensureStarted()));
        EXPECT_FALSE(fixture.running()) << "the other model's server was stopped";
        EXPECT_TRUE(server.ownsProcess());
        EXPECT_TRUE(server.isReady());
        server.stopIfOwned();
    }
    ASSERT_TRUE(fixture.start("test/model-a", engine.file("llm-venv/bin/python")));
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_TRUE(fixture.running());
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_TRUE(server.isReady());
}

// The HTTP status of `request`, sent as any other local client would send it.
int statusOf(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body = {}) {
    // The reply is declared after the manager, so it is destroyed first, while its manager still
    // exists.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
    // A request that does not finish within ten seconds reports status 0, which matches none of
    // the expected codes.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST_F(LlmServerTest, OnlyThisRunOfTheProgramMayDriveTheServerItLaunched) {
    installInterpreter();
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    ASSERT_TRUE(server.isReady()) << "its own probe and warm-up carry the key";
    const qsizetype served = fixture.requests("/v1/chat/completions").size();

    const QUrl chat = server.baseUrl().resolved(QUrl(QStringLiteral("v1/chat/completions")));
    const QByteArray body = R"({"model":"test/model-a","messages":[{"role":"user","content":"Say yes."}]})";
    QNetworkRequest fromPage(chat);
    // A request carrying an Origin header is refused with 403 even though it carries the right
    // key.
    fromPage.setRawHeader("Origin", "http://example.invalid");
    EngineKey::sign(fromPage);
    EXPECT_EQ(statusOf(fromPage, "POST", body), 403);
    QNetworkRequest throughAnotherName(chat);
    // A Host header that names something other than the server's own address is refused with 403
    // even with the key.
    throughAnotherName.setRawHeader("Host", "attacker.example:50062");
    EngineKey::sign(throughAnotherName);
    EXPECT_EQ(statusOf(throughAnotherName, "POST", body), 403);
    EXPECT_EQ(statusOf(QNetworkRequest(chat), "POST", body), 401);
    QNetworkRequest wrongKey(chat);
    // The wrong key has the same length as the real one, so only its content differs and the 401
    // comes from the comparison itself.
    wrongKey.setRawHeader(EngineKey::kHeader, QByteArray(EngineKey::value().size(), '0'));
    EXPECT_EQ(statusOf(wrongKey, "POST", body), 401);
    // Refused before the server saw them.
    EXPECT_EQ(fixture.requests("/v1/chat/completions").size(), served);

    QNetworkRequest own(chat);
    EngineKey::sign(own);
    EXPECT_EQ(statusOf(own, "POST", body), 200);
}

TEST_F(LlmServerTest, AServerOfTheSameModelLaunchedByAnotherRunIsReplaced) {
    installInterpreter();
    // Same model and same interpreter, but started with another key. The server is replaced and
    // then owned, so a matching model alone is not enough to keep a leftover.
    ASSERT_TRUE(fixture.start("test/model-a", engine.file("llm-venv/bin/python"), LlmFixture::kPort,
                              QByteArrayLiteral("another run's key")));
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_FALSE(fixture.running()) << "the other run's server was stopped";
    EXPECT_TRUE(server.ownsProcess());
    EXPECT_TRUE(server.isReady());
}

TEST_F(LlmServerTest, PressureReleasesAtOnceOrAfterTheLastRequestInFlight) {
    installInterpreter();
    LlmServer server(config());
    server.watchMemory();
    ASSERT_TRUE(finishes(server.ensureStarted()));
    ASSERT_TRUE(server.isReady());
    const qint64 first = server.processId();

    // Two requests in flight. Warning pressure only marks the release as pending, and each
    // endRequest counts one down. The process is stopped when the count reaches zero, and the
    // pending mark clears.
    server.beginRequest();
    server.beginRequest();
    fakes.memoryPressure.raise(MemoryPressure::Level::Warning);
    EXPECT_TRUE(server.isReleasePending());
    EXPECT_TRUE(server.ownsProcess());
    server.endRequest();
    EXPECT_TRUE(server.ownsProcess()) << "one request still in flight";
    server.endRequest();
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_FALSE(server.isReady());
    EXPECT_FALSE(server.isReleasePending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(first); }, 5000));
    QFile log(MlxServer::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("memory is short: released the cleanup model"));

    // The next start launches a fresh server; pressure with nothing in flight
    // releases it at once.
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_TRUE(server.isReady());
    const qint64 second = server.processId();
    EXPECT_NE(second, first);
    // With no request in flight, Critical pressure ends the owned server at once.
    fakes.memoryPressure.raise(MemoryPressure::Level::Critical);
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(second); }, 5000));

    // With no server of ours, pressure changes nothing.
    server.beginRequest();
    fakes.memoryPressure.raise(MemoryPressure::Level::Warning);
    EXPECT_FALSE(server.isReleasePending());
    server.endRequest();
}

TEST_F(LlmServerTest, AServerThatDiedIsStartedAgainButNotForever) {
    installInterpreter();
    LlmServer::Config limited = config();
    // One relaunch allowed. The first death is followed by a new process, and the second death
    // leaves the server without one.
    limited.maxRelaunches = 1;
    LlmServer server(limited);
    ASSERT_TRUE(finishes(server.ensureStarted()));
    const qint64 first = server.processId();
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processExists(first); }, 5000));

    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_TRUE(server.isReady());
    const qint64 second = server.processId();
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0);

    ::kill(pid_t(second), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processExists(second); }, 5000));
    ASSERT_TRUE(finishes(server.ensureStarted()));
    EXPECT_FALSE(server.ownsProcess()) << "gave up after one relaunch";
}

TEST_F(LlmServerTest, StopTerminatesAnOwnedServer) {
    installInterpreter();
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    const qint64 pid = server.processId();
    ASSERT_TRUE(processExists(pid));
    // Stopping is synchronous: the process no longer exists when stopIfOwned returns.
    server.stopIfOwned();
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_FALSE(server.isReady());
    EXPECT_FALSE(processExists(pid));
}

// A quit gives the server what is left of its bound: one that ignores the
// request to end is killed once that runs out, not the usual five seconds later.
TEST_F(LlmServerTest, EndingAServerThatIgnoresTerminationReturnsAtOnceAndKillsItOnceItsPatienceRunsOut) {
    installInterpreter();
    fixture.script({{"ignore_term", true}});
    LlmServer server(config());
    ASSERT_TRUE(finishes(server.ensureStarted()));
    const qint64 pid = server.processId();
    ASSERT_TRUE(processExists(pid));

    constexpr std::chrono::milliseconds patience{300};
    // The patience under test must be shorter than the usual bound, or the kill could not be told
    // apart from the normal one.
    static_assert(patience < LlmServer::kEndPatience);
    // endIfOwned returns at once and drops ownership and readiness. The server is not yet killed,
    // because the fixture ignores SIGTERM.
    const QFuture<void> gone = server.endIfOwned(patience);
    EXPECT_FALSE(server.ownsProcess());
    EXPECT_FALSE(server.isReady());
    EXPECT_TRUE(processExists(pid)) << "the call waited for the server to end";
    EXPECT_FALSE(gone.isFinished());
    // A quit waits for the future with the event loop turning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isFinished(); }, int(LlmServer::kEndPatience.count()) / 2))
        << "the server was not killed when its patience ran out";
    EXPECT_FALSE(processExists(pid)) << "the end finished before the lingering server was killed";
}

} // namespace
