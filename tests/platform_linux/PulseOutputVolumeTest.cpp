// The output volume of a PulseAudio server of the test's own that the test
// stops (SIGSTOP): a request to the hung server waits for it only until the
// moment its owner gives up on the server, and every request after that
// moment fails at once, so that a quit bounds the ducking's restore.
#include "platform/linux/PulseOutputVolume.h"

#include "support/PrivatePulseServer.h"
#include "support/ScopedEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

TEST(PulseOutputVolumeTest, RequestsToAHungServerEndWhenTheirOwnerGivesUpOnIt) {
    if (!PrivatePulseServer::installed())
        GTEST_SKIP() << "PulseAudio is not installed";
    PrivatePulseServer server;
    ScopedEnvironment environment;
    server.directClients(environment);
    ASSERT_TRUE(server.start());
    PulseOutputVolume output;
    ASSERT_EQ(output.defaultOutputDevice(), QStringLiteral("speaker"));
    const std::optional<OutputVolume::ChannelVolumes> before = output.volume(QStringLiteral("speaker"));
    ASSERT_TRUE(before.has_value());

    ASSERT_TRUE(server.signal(SIGSTOP));
    output.giveUpAt(std::chrono::steady_clock::now() + 300ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(output.setVolume(QStringLiteral("speaker"), OutputVolume::ChannelVolumes(before->size(), 0.0)));
    EXPECT_GE(clock.elapsed(), 250) << "the request gave up before its owner did";
    EXPECT_LT(clock.elapsed(), 1500) << "the request waited past the moment its owner gave up";
    // Past that moment every request fails at once, a new connection's too.
    clock.restart();
    EXPECT_FALSE(output.volume(QStringLiteral("speaker")).has_value());
    EXPECT_FALSE(output.defaultOutputDevice().has_value());
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_TRUE(server.signal(SIGCONT));
}

} // namespace
