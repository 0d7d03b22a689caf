#include "engine/EngineHttp.h"
#include "engine/ForeignListener.h"
#include "platform/Platform.h"
#include "platform/linux/ProcProcessTable.h"
#include "support/Await.h"
#include "support/FakePlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/OtherAccountListener.h"
#include "support/QtPrinting.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using Kind = OtherAccountListener::Kind;
using End = ProcessTable::ConnectionEnd;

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

} // namespace
