// Sounds played over the program's own connection, against a PulseAudio
// server of the test's own that the test stops (SIGSTOP), kills and starts
// again: a player never waits for the server on the calling thread, plays
// once a hung server answers, tells a server lost under it as a failure, and
// the next sound plays once the server is back.
#include "platform/linux/PulsePlayers.h"
#include "platform/linux/PulseConnection.h"

#include "support/PrivatePulseServer.h"
#include "support/ScopedEnvironment.h"
#include "support/ToneWav.h"

#include <QElapsedTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

class PulsePlayersTest : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivatePulseServer::installed())
            GTEST_SKIP() << "PulseAudio is not installed";
        server.directClients(environment);
        ASSERT_TRUE(server.start());
    }

    // A player of `wav` whose end and failure the test sees.
    std::unique_ptr<AudioPlayer> player(const QByteArray& wav) {
        std::unique_ptr<AudioPlayer> made = players.create(wav);
        if (made) {
            made->setFinished([this] { ++finished; });
            made->setFailed([this] { ++failed; });
        }
        return made;
    }

    PrivatePulseServer server;
    ScopedEnvironment environment;
    PulseConnection sound;
    PulsePlayers players{sound};
    int finished = 0;
    int failed = 0;
};

TEST_F(PulsePlayersTest, APlayerDoesNotWaitForAHungServerAndPlaysOnceItAnswers) {
    // The connection is made while the server answers, as the program's is at launch.
    std::unique_ptr<AudioPlayer> first = player(toneWav(0.2));
    ASSERT_TRUE(first && first->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 5000));

    ASSERT_TRUE(server.signal(SIGSTOP));
    std::unique_ptr<AudioPlayer> held = player(toneWav(0.3));
    ASSERT_TRUE(held);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(held->play());
    EXPECT_LT(clock.elapsed(), 100) << "play() waited for the hung server";
    EXPECT_TRUE(held->isPlaying());
    QTest::qWait(500);
    EXPECT_EQ(held->position(), 0ms);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);

    ASSERT_TRUE(server.signal(SIGCONT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 5000)) << "the sound never played";
    EXPECT_EQ(held->position(), held->duration());
    EXPECT_EQ(failed, 0);

    // Stopped while the server hangs: the stop does not wait for it either,
    // and the player tells nothing more.
    ASSERT_TRUE(server.signal(SIGSTOP));
    std::unique_ptr<AudioPlayer> stopped = player(toneWav(0.3));
    ASSERT_TRUE(stopped && stopped->play());
    clock.restart();
    stopped->stop();
    stopped.reset();
    EXPECT_LT(clock.elapsed(), 100) << "the stop waited for the hung server";
    ASSERT_TRUE(server.signal(SIGCONT));
    QTest::qWait(500);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(failed, 0);
}

TEST_F(PulsePlayersTest, AServerLostUnderASoundIsAFailureAndTheNextSoundPlaysOnceItIsBack) {
    std::unique_ptr<AudioPlayer> lost = player(toneWav(3.0));
    ASSERT_TRUE(lost && lost->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost->position() > 0ms; }, 5000)) << "the sound never started";
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 5000)) << "the lost server was not told";
    // Stopped where the server left it.
    EXPECT_FALSE(lost->isPlaying());
    EXPECT_GT(lost->position(), 0ms);
    EXPECT_LT(lost->position(), lost->duration());
    EXPECT_EQ(finished, 0);

    // While the server is gone a sound fails at once; back, it plays.
    std::unique_ptr<AudioPlayer> meanwhile = player(toneWav(0.2));
    ASSERT_TRUE(meanwhile);
    if (meanwhile->play()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return failed == 2; }, 5000));
    }
    ASSERT_TRUE(server.start());
    std::unique_ptr<AudioPlayer> next = player(toneWav(0.2));
    ASSERT_TRUE(next && next->play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 5000)) << "the sound after the restart never played";
    EXPECT_EQ(next->position(), next->duration());
}

} // namespace
