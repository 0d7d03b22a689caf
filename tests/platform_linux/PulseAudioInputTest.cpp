// The microphones as PulseAudioInput lists them, and takes from them, against
// a PulseAudio server of the test's own. The server is stopped (SIGSTOP): a
// question that waited for it would hang until its time-out and find no
// microphone, and a take's start would hang with it. The server is killed
// and started again: the list is heard again over a new connection, and so
// is the microphone at the next take. A process that ends while a take's
// opening still waits for the server ends cleanly.
#include "platform/linux/PulseAudioInput.h"
#include "audio/AudioInputDevice.h"
#include "audio/Recorder.h"
#include "platform/linux/PulseConnection.h"

#include "support/ChildRole.h"
#include "support/PrivatePulseServer.h"
#include "support/ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

// The server's process, for a child to stop it; and whether the child lets it
// answer again before it ends.
constexpr const char* kServerVariable = "QV_TEST_PULSE_PID";
constexpr const char* kAnswersVariable = "QV_TEST_PULSE_ANSWERS";

// A process that took once while the server answered, began another take on
// a server that hangs and stopped it while its opening waited, and then ends
// as the program does, through its objects' ends and the exit handlers.
const bool endRole = ChildRole::add(QStringLiteral("end-during-an-opening"), [] {
    PulseConnection connection;
    PulseAudioInput input(connection);
    if (!QTest::qWaitFor([&] { return input.heard(); }, 10000))
        return 10;
    Recorder first(&input);
    if (first.start())
        return 11;
    if (!QTest::qWaitFor([&] { return first.sampleCount() > 0; }, 10000))
        return 12;
    first.stop();

    ::kill(pid_t(qEnvironmentVariableIntValue(kServerVariable)), SIGSTOP);
    Recorder second(&input);
    if (second.start())
        return 13;
    second.stop();
    if (qEnvironmentVariableIntValue(kAnswersVariable) != 0)
        ::kill(pid_t(qEnvironmentVariableIntValue(kServerVariable)), SIGCONT);
    return 0;
});

class PulseAudioInputTest : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivatePulseServer::installed())
            GTEST_SKIP() << "PulseAudio is not installed";
        server.directClients(environment);
        ASSERT_TRUE(server.start());
    }

    // Sends `signal` to the test's server, never to a process group.
    void signalServer(int signal) { ASSERT_TRUE(server.signal(signal)) << "the server is not running"; }
    bool pactl(const QStringList& arguments) const { return server.pactl(arguments).has_value(); }

    PrivatePulseServer server;
    ScopedEnvironment environment;
    PulseConnection connection;
};

TEST_F(PulseAudioInputTest, TheMicrophoneIsKnownWithoutAskingTheServerAtEachStart) {
    PulseAudioInput input(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));

    ASSERT_NO_FATAL_FAILURE(signalServer(SIGSTOP));
    const std::optional<quint32> device = AudioInputDevice::best(input);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(AudioInputDevice::name(input, *device), QStringLiteral("Desk"));
    EXPECT_EQ(input.inputChannelCount(*device), 1);
    EXPECT_EQ(input.allDevices(), QList<quint32>{*device});
    ASSERT_NO_FATAL_FAILURE(signalServer(SIGCONT));

    // A microphone plugged in, and made the default, is heard over the same connection.
    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                       QStringLiteral("source_name=headset"), QStringLiteral("description=Headset")}));
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.allDevices().size() == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<quint32> chosen = AudioInputDevice::best(input);
            return chosen && AudioInputDevice::name(input, *chosen) == QStringLiteral("Headset");
        },
        10000));
}

TEST_F(PulseAudioInputTest, AfterTheServerRestartsTheMicrophoneIsHeardAgainAndAHungServerHoldsUpNoQuestion) {
    PulseAudioInput input(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));

    server.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !input.heard(); }, 10000)) << "the lost server was still taken as heard";
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000)) << "the restarted server was never heard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.allDevices().size() == 1; }, 10000));

    // The server hangs; what a dictation start asks about the microphone is
    // answered from what the new connection heard, without waiting for it.
    ASSERT_NO_FATAL_FAILURE(signalServer(SIGSTOP));
    QElapsedTimer clock;
    clock.start();
    const std::optional<quint32> device = AudioInputDevice::best(input);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(AudioInputDevice::name(input, *device), QStringLiteral("Desk"));
    EXPECT_EQ(input.allDevices(), QList<quint32>{*device});
    EXPECT_LT(clock.elapsed(), 1000) << "the questions waited for the hung server";

    // Gone again, and hung at its next start: a question finds no list, at once.
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.heard(); }, 10000));
    ASSERT_TRUE(server.start());
    ASSERT_NO_FATAL_FAILURE(signalServer(SIGSTOP));
    clock.restart();
    for (int start = 0; start < 3; ++start)
        (void)AudioInputDevice::best(input);
    EXPECT_LT(clock.elapsed(), 1000) << "each question waited for the hung server";
}

// A dictation's start asks the server for the microphone and waits for its
// answer only a moment: against a hung server the start goes on without it,
// and the stop does not wait for it either.
TEST_F(PulseAudioInputTest, ADictationStartAndStopDoNotWaitForAHungServer) {
    PulseAudioInput input(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));
    // A take while the server answers, so that the connection is made.
    Recorder first(&input);
    ASSERT_FALSE(first.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.sampleCount() > 0; }, 10000));
    first.stop();

    ASSERT_NO_FATAL_FAILURE(signalServer(SIGSTOP));
    Recorder recorder(&input);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QuorvaneError> failure = recorder.start();
    EXPECT_LT(clock.elapsed(), 1000) << "the start waited for the hung server";
    EXPECT_FALSE(failure.has_value()) << failure->message.toStdString();
    clock.restart();
    recorder.stop();
    EXPECT_LT(clock.elapsed(), 1000) << "the stop waited for the opening";
    ASSERT_NO_FATAL_FAILURE(signalServer(SIGCONT));
}

// A desktop whose sound service restarts: the server is killed in the middle
// of a take and started again. The take keeps what it had; the next take
// records, without the program starting again; and while the server is gone
// a take is refused at once.
TEST_F(PulseAudioInputTest, TheTakeAfterTheServerWasKilledAndStartedAgainRecords) {
    PulseAudioInput input(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(testing::Message() << "restart " << restart);
        Recorder during(&input);
        ASSERT_FALSE(during.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return during.sampleCount() > 0; }, 10000));
        server.stop();
        const qsizetype kept = during.sampleCount();
        QTest::qWait(300);
        during.stop();
        EXPECT_GE(during.sampleCount(), kept);

        Recorder whileGone(&input);
        QElapsedTimer clock;
        clock.start();
        const std::optional<QuorvaneError> refused = whileGone.start();
        ASSERT_TRUE(refused.has_value()) << "a take without a server was taken as recording";
        EXPECT_EQ(refused->message, QStringLiteral("No microphone input available"));
        EXPECT_LT(clock.elapsed(), 1000);

        ASSERT_TRUE(server.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));
        Recorder after(&input);
        const std::optional<QuorvaneError> failure = after.start();
        ASSERT_FALSE(failure.has_value()) << failure->message.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return after.sampleCount() > 0; }, 10000))
            << "the take after the restart recorded nothing";
        after.stop();
    }
}

// A process that ends while a take's opening still waits for the server, as
// the program does at a quit: it used to abort in libpulse, when the exit
// handlers ended a connection under a thread still waiting in it. Whether the
// server stays hung or answers again as the process ends, it ends cleanly.
TEST_F(PulseAudioInputTest, AProcessThatEndsWhileAnOpeningWaitsForTheServerEndsCleanly) {
    for (const bool answers : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message()
                         << (answers ? "the server answers again" : "the server stays hung") << ", round " << round);
            QProcessEnvironment environment;
            environment.insert(QString::fromLatin1(kServerVariable), QString::number(server.processId()));
            environment.insert(QString::fromLatin1(kAnswersVariable), answers ? QStringLiteral("1") : QString());
            QProcess child;
            ChildRole::start(child, QStringLiteral("end-during-an-opening"), environment);
            const bool finished = child.waitForFinished(30000);
            ASSERT_NO_FATAL_FAILURE(signalServer(SIGCONT));
            ASSERT_TRUE(finished) << "the process did not end";
            const std::string output = child.readAll().toStdString();
            if (child.exitStatus() == QProcess::CrashExit)
                ADD_FAILURE() << "ended by signal " << child.exitCode() << "\n" << output;
            else
                EXPECT_EQ(child.exitCode(), 0) << output;
        }
    }
}

} // namespace
