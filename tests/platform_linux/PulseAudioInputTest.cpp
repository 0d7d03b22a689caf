// The microphones as PulseAudioInput lists them, against a PulseAudio server
// of the test's own. The server is then stopped (SIGSTOP): a question that
// waited for it would hang until its time-out and find no microphone. And the
// server is restarted: the list is heard again over a new connection, and a
// server that hangs after its restart holds up no question either. A process
// that ends while a capture's opening still waits for the server ends cleanly.
#include "platform/linux/PulseAudioInput.h"
#include "audio/AudioInputDevice.h"
#include "audio/Recorder.h"
#include "platform/linux/QtAudioCapture.h"

#include "support/ChildRole.h"
#include "support/PrivatePulseServer.h"
#include "support/ScopedEnvironment.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// The server's process, for a child to stop it; and whether the child lets it
// answer again as the child ends.
constexpr const char* kServerVariable = "QV_TEST_PULSE_PID";
constexpr const char* kAnswersVariable = "QV_TEST_PULSE_ANSWERS";
// How long a child waits for its capture threads as it ends.
constexpr auto kEndWait = 2s;

// A process that took once while the server answered (which makes Qt's
// connection for captures, ended by the exit handlers), began another take on
// a server that hangs and stopped it while its opening waited, and then ends
// as the program does: it waits for the capture threads, and leaves through
// the exit handlers when they are over, or without them when one is not.
const bool endRole = ChildRole::add(QStringLiteral("end-during-an-opening"), [] {
    const bool answers = qEnvironmentVariableIntValue(kAnswersVariable) != 0;
    PulseAudioInput input;
    if (!QTest::qWaitFor([&] { return input.heard(); }, 10000))
        return 10;
    Recorder first(&input);
    if (first.start())
        return 11;
    first.stop();
    if (!QtAudioCapture::waitForThreads(std::chrono::steady_clock::now() + 10s))
        return 12;

    ::kill(pid_t(qEnvironmentVariableIntValue(kServerVariable)), SIGSTOP);
    Recorder second(&input);
    if (second.start())
        return 13;
    second.stop();
    if (answers)
        ::kill(pid_t(qEnvironmentVariableIntValue(kServerVariable)), SIGCONT);
    if (QtAudioCapture::waitForThreads(std::chrono::steady_clock::now() + kEndWait))
        return answers ? 0 : 14;
    std::_Exit(answers ? 15 : 0);
});

class PulseAudioInputTest : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivatePulseServer::installed())
            GTEST_SKIP() << "PulseAudio is not installed";
        environment.set("PULSE_SERVER", server.address().toUtf8());
        environment.set("HOME", server.folder().toUtf8());
        environment.set("XDG_RUNTIME_DIR", server.folder().toUtf8());
        ASSERT_TRUE(server.start());
    }

    // Sends `signal` to the test's server, never to a process group.
    void signalServer(int signal) { ASSERT_TRUE(server.signal(signal)) << "the server is not running"; }
    bool pactl(const QStringList& arguments) const { return server.pactl(arguments).has_value(); }

    PrivatePulseServer server;
    ScopedEnvironment environment;
};

TEST_F(PulseAudioInputTest, TheMicrophoneIsKnownWithoutAskingTheServerAtEachStart) {
    PulseAudioInput input;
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
    PulseAudioInput input;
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

// A dictation's start opens the microphone through Qt Multimedia, whose opening
// waits for a hung server for half a minute: the start goes on without it.
TEST_F(PulseAudioInputTest, ADictationStartDoesNotWaitForAHungServer) {
    PulseAudioInput input;
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.heard(); }, 10000));
    // Qt's own connection to the server, made while it answers, as the program's is.
    ASSERT_FALSE(QMediaDevices::audioInputs().isEmpty());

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
    EXPECT_FALSE(QtAudioCapture::waitForThreads(std::chrono::steady_clock::now()));
    ASSERT_NO_FATAL_FAILURE(signalServer(SIGCONT));
    // The opening ends once the server answers, and its thread with it.
    EXPECT_TRUE(QtAudioCapture::waitForThreads(std::chrono::steady_clock::now() + 10s));
}

// Qt ends its connection to the server in the exit handlers, and a capture
// thread still waiting inside it for an opening had it freed under it: the
// process aborted in libpulse. Whether the server stays hung or answers again
// as the process ends, it ends cleanly.
TEST_F(PulseAudioInputTest, AProcessThatEndsWhileAnOpeningWaitsForTheServerEndsCleanly) {
    for (const bool answers : {false, true}) {
        for (int round = 0; round < 5; ++round) {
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
