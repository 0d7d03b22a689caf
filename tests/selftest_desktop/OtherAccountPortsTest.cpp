// The real program with a listener of another account on each engine port,
// one that lets go of its listening socket as soon as it takes a connection.
#include "selftest_desktop/SelfTestLaunch.h"

#include "engine/ForeignListener.h"
#include "engine/LlmServer.h"
#include "support/OtherAccountListener.h"

namespace {

using OtherAccountPortsTest = SelfTestDesktopTest;
using Kind = OtherAccountListener::Kind;

TEST_F(OtherAccountPortsTest, ListenersOfAnotherAccountOnBothEnginePortsGetNothingAndTheCleanupAnswersByItsRules) {
    if (!OtherAccountListener::canStart())
        GTEST_SKIP() << "only root can run a listener as another account";
    const quint16 modelPort = quint16(LlmServer::Config{}.port);
    PortLock modelPortLock(modelPort);
    OtherAccountListener speech(Kind::LetsGo);
    OtherAccountListener model(Kind::LetsGo);
    ASSERT_EQ(speech.start(QStringLiteral("127.0.0.1"), MlxServer::port), MlxServer::port);
    ASSERT_EQ(model.start(QStringLiteral("127.0.0.1"), modelPort), modelPort);

    // An installed engine and a finished onboarding: the launch starts the
    // speech server, the word boost and the cleanup model as it always does.
    SelfTestLaunch launch(R"({"onboardingDone":true,"openWindowAtLaunch":false})");
    const QString cleanup = launch.home.file(QStringLiteral("clean.txt"));
    ASSERT_TRUE(launch.start(engine(),
                             {{QStringLiteral("QV_CLEANUP_TEST"), cleanup},
                              {QStringLiteral("QV_CLEANUP_INPUT"), QStringLiteral("so um the meeting uh went well")}}));

    EXPECT_TRUE(launch.cleanedByTheRules(cleanup));

    // Both servers were asked for, and the engine log says why neither answered.
    const QString log = launch.home.file(QStringLiteral(".local/share/Quorvane/mlx-server-logs/engine.log"));
    const auto logSays = [&](quint16 port) {
        return QTest::qWaitFor([&] { return fileBytes(log).contains(ForeignListener::message(port).toUtf8()); }, 30000);
    };
    EXPECT_TRUE(logSays(MlxServer::port)) << fileBytes(log).constData();
    EXPECT_TRUE(logSays(modelPort)) << fileBytes(log).constData();
    EXPECT_TRUE(endProgram(launch.program));

    for (OtherAccountListener* other : {&speech, &model}) {
        const QByteArray received = other->received();
        EXPECT_TRUE(received.isEmpty()) << received.size() << " bytes reached another account:\n"
                                        << received.left(300).constData();
        EXPECT_TRUE(other->running()) << "another account's listener is never ended";
    }
}

} // namespace
