#include "engine/EngineHttp.h"
#include "engine/ForeignListener.h"
#include "engine/MlxServer.h"
#include "engine/OwnConnections.h"
#include "platform/Platform.h"
#include "platform/linux/PdeathsigChildProcesses.h"
#include "platform/linux/ProcProcessTable.h"
#include "support/Await.h"
#include "support/FakePlatform.h"
#include "support/HttpEngineFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/OtherAccountListener.h"
#include "support/PrivateNetwork.h"
#include "support/QtPrinting.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Kind = OtherAccountListener::Kind;
using End = ProcessTable::ConnectionEnd;

constexpr quint16 kCleanupPort = 50062;

constexpr int kExchanges = 200;
// What each request carries besides this run's key.
const QByteArray kDictated = "the words the user dictated";

QNetworkRequest requestTo(quint16 port) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// Nothing of any request reached `listener`: neither this run's key nor the text.
testing::AssertionResult nothingReached(OtherAccountListener& listener) {
    const QByteArray received = listener.received();
    if (received.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << received.size() << " bytes reached another account, with "
                                       << received.count(kDictated) << " dictated texts; they begin:\n"
                                       << received.left(300).constData();
}

// The kernel's tables as they are, but for the port's listeners, which the
// look before the connection misses: a listener of another account that came
// after that look. Only the look at the far end of the connection can then
// keep the request from it.
class LateListeners : public ProcProcessTable {
public:
    QList<quint32> listenerAccounts(quint16) const override { return {}; }
};

// Exchanges through the real exchange with listeners of another account,
// on the real kernel.
class OtherAccountExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        if (!OtherAccountListener::canStart())
            GTEST_SKIP() << "only root can run a listener as another account";
        Platform services = Platform::current();
        services.processTable = &processes;
        m_previous = Platform::install(services);
    }
    void TearDown() override {
        if (m_previous)
            Platform::install(*m_previous);
    }

    // Sends kExchanges requests one after the other, each once `listener`
    // listens (again), and answers how many were refused as held by another
    // account.
    int exchangeInTurn(OtherAccountListener& listener, quint16 port) {
        int held = 0;
        for (int exchange = 0; exchange < kExchanges; ++exchange) {
            if (!listener.waitForListens(exchange + 1)) {
                ADD_FAILURE() << "the listener stopped listening after " << exchange << " exchanges";
                break;
            }
            held += awaitResult(EngineHttp::send(requestTo(port), "POST", kDictated, 5000)).heldByAnotherAccount;
        }
        return held;
    }

    LateListeners processes;

private:
    std::optional<Platform> m_previous;
};

// One lets go of its listening socket when it takes a connection, so that
// none listens while the request would go; the other listens again at once.
TEST_F(OtherAccountExchangeTest, AListenerThatLetsGoOfItsListeningSocketOrListensAgainGetsNothing) {
    for (const Kind kind : {Kind::LetsGo, Kind::ListensAgain}) {
        SCOPED_TRACE(kind == Kind::LetsGo ? "lets go" : "listens again");
        OtherAccountListener other(kind);
        const quint16 port = other.start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_NE(port, 0);
        EXPECT_EQ(exchangeInTurn(other, port), kExchanges);
        EXPECT_TRUE(nothingReached(other));
    }
}

TEST_F(OtherAccountExchangeTest, AListenerThatNeverTakesTheConnectionGetsNothing) {
    OtherAccountListener other(Kind::NeverAccepts);
    const quint16 port = other.start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_NE(port, 0);
    // All at once: each waits its bounded while for the far end to be taken up.
    QList<QFuture<HttpAnswer>> exchanges;
    for (int exchange = 0; exchange < kExchanges; ++exchange)
        exchanges.append(EngineHttp::send(requestTo(port), "POST", kDictated, 5000));
    int notTakenUp = 0;
    for (const QFuture<HttpAnswer>& exchange : exchanges)
        notTakenUp += awaitResult(exchange).unanswered;
    EXPECT_EQ(notTakenUp, kExchanges);
    // What it would have found in its queue had it taken the connections after all.
    ASSERT_TRUE(other.drain());
    EXPECT_TRUE(nothingReached(other));
}

// The judgement of the far end, on a kernel as the fake process table shows it.
TEST(EngineHttpTest, OnlyAFarEndTakenUpByThisAccountIsSentTheRequest) {
    ScopedFakePlatform fakes;
    // As in CI: the program runs as account 0, which the kernel also shows
    // for a connection still waiting in the queue.
    fakes.userAccount.uid = 0;
    const End waiting{0, 0};
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.on("POST", "/v1/chat/completions", [](const auto&) { return LoopbackHttpServer::Response::json("{}"); });
    const auto send = [&] { return awaitResult(EngineHttp::send(requestTo(server.port()), "POST", kDictated, 5000)); };

    // Never taken up: nothing is sent, and the wait for it is bounded.
    fakes.processTable.connectAs(server.port(), {waiting});
    QElapsedTimer waited;
    waited.start();
    const HttpAnswer neverTaken = send();
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_TRUE(neverTaken.unanswered);
    EXPECT_FALSE(neverTaken.heldByAnotherAccount);
    EXPECT_TRUE(server.requests().isEmpty()) << "a connection waiting in the queue was taken for this account's";

    // Taken up by another account, or not found at all: refused as held by another account.
    for (const QList<std::optional<End>>& looks :
         {QList<std::optional<End>>{waiting, waiting, End{7, OtherAccountListener::kAccount}},
          QList<std::optional<End>>{std::nullopt}}) {
        fakes.processTable.connectAs(server.port(), looks);
        const HttpAnswer refused = send();
        EXPECT_TRUE(refused.heldByAnotherAccount);
        EXPECT_EQ(refused.error, ForeignListener::message(server.port()));
        EXPECT_TRUE(server.requests().isEmpty()) << "sent to a far end not of this account";
    }

    // Taken up by this account after a few looks: sent once, whole.
    fakes.processTable.connectAs(server.port(), {waiting, waiting, waiting, End{7, 0}});
    const HttpAnswer served = send();
    EXPECT_EQ(served.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, kDictated);
}

// The program's connections to its own engine servers on a machine whose
// ports for outgoing connections are the servers' own: the kernel's rare
// choices, a connection joined to itself and a connection holding a server's
// port, happen every time in a network of the test's own.
class OwnConnectionsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(network.failure().isEmpty()) << network.failure().toStdString();
        Platform services = fakes.services();
        services.processTable = &kernel;
        services.childProcesses = &children;
        Platform::install(services);
    }

    PrivateNetwork network;
    ScopedFakePlatform fakes;
    ProcProcessTable kernel;
    PdeathsigChildProcesses children;
};

// With nothing listening on an engine port that is also the kernel's only
// port for outgoing connections, every connection to it is joined to itself:
// its far end is its own socket, held by this account. Such a connection is
// no server: nothing is sent on it, and the port reads as closed.
TEST_F(OwnConnectionsTest, AConnectionJoinedToItselfIsSentNothingAndAnswersAsRefused) {
    constexpr int kTries = 20;
    ASSERT_TRUE(network.narrowOutgoingPorts(kCleanupPort, kCleanupPort));
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const HttpAnswer answer = awaitResult(EngineHttp::send(requestTo(kCleanupPort), "POST", kDictated, 5000));
        ASSERT_TRUE(answer.transportFailed)
            << "attempt " << attempt << " was answered with HTTP " << answer.status << " and " << answer.body.size()
            << " bytes: " << answer.body.left(80).toStdString();
        EXPECT_FALSE(answer.heldByAnotherAccount);
        EXPECT_FALSE(answer.unanswered);
        EXPECT_TRUE(answer.body.isEmpty());
    }

    // The speech server's probe takes any answer for a running server.
    ASSERT_TRUE(network.narrowOutgoingPorts(MlxServer::port, MlxServer::port));
    MlxServer speech;
    for (int attempt = 0; attempt < kTries; ++attempt)
        ASSERT_FALSE(awaitResult(speech.isUp())) << "attempt " << attempt;

    // Nor do they keep the ports from the servers that start after them.
    for (const quint16 port : {kCleanupPort, MlxServer::port}) {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port))
            << "port " << port << ": " << server.errorString().toStdString();
    }
}

// A request to the cleanup server, answered late, holds the speech server's
// port as its own end when the speech server is started; the start waits for
// it, and the request leaves the port free behind it.
TEST_F(OwnConnectionsTest, AServerStartsOnceTheProgramsOwnConnectionLetsGoOfItsPort) {
    HttpEngineFolder engine;
    ASSERT_TRUE(engine.made);
    LoopbackHttpServer cleanup;
    ASSERT_TRUE(cleanup.listen(kCleanupPort));
    cleanup.on("POST", "/v1/chat/completions", [](const auto&) {
        LoopbackHttpServer::Response late = LoopbackHttpServer::Response::json("{}");
        late.delayMs = 1500;
        return late;
    });

    ASSERT_TRUE(network.narrowOutgoingPorts(MlxServer::port, MlxServer::port));
    const QFuture<HttpAnswer> request = EngineHttp::send(requestTo(kCleanupPort), "POST", kDictated, 5000);
    ASSERT_TRUE(OwnConnections::holdOnly(MlxServer::port));
    // Room for the probes once the server listens.
    ASSERT_TRUE(network.narrowOutgoingPorts(MlxServer::port, MlxServer::port + 100));

    MlxServer speech;
    speech.setPollInterval(50ms);
    const QFuture<bool> ready = speech.ensureReady();
    EXPECT_TRUE(awaitResult(ready, 20000));
    EXPECT_EQ(awaitResult(request).status, 200);
    const std::optional<ProcessTable::Listener> listener = kernel.listener(MlxServer::port);
    ASSERT_TRUE(listener.has_value());
    EXPECT_EQ(listener->pid, speech.processId()) << "the port answered for a server the program did not start";
    speech.stop();
}

} // namespace
