// The program's connections to its own engine servers on a machine whose
// ports for outgoing connections are the servers' own: the kernel's rare
// choices, a connection joined to itself and a connection holding a server's
// port, happen every time in a network of the test's own.
#include "engine/OwnConnections.h"
#include "engine/EngineHttp.h"
#include "engine/MlxServer.h"
#include "platform/Platform.h"
#include "platform/linux/PdeathsigChildProcesses.h"
#include "platform/linux/ProcProcessTable.h"
#include "support/Await.h"
#include "support/FakePlatform.h"
#include "support/HttpEngineFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateNetwork.h"
#include "support/QtPrinting.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr quint16 kCleanupPort = 50062;
const QByteArray kDictated = "the words the user dictated";

QNetworkRequest requestTo(quint16 port) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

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
