// The test microphone heard as a real one: a room's noise floor at the level
// asked runs in real time where nothing is fed, what is fed comes through
// intact under it at the pace it was written, and a test that asks for an
// exact microphone gets exactly what it fed, with zeros around it.
#include "support/ExactMicrophone.h"
#include "support/MicrophoneFeed.h"
#include "support/PrivatePulseServer.h"
#include "support/ScopedEnvironment.h"

#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 16000;
constexpr qsizetype kBytesPerSecond = kRate * 2;
// How far a measured level may lie from the level asked, in dB.
constexpr double kLevelTolerance = 1.0;
// How far the samples a second brings may lie from a second of them.
constexpr double kPaceTolerance = 0.15;

bool underHarness() { return !qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"); }
const char* const kNoHarness = "run through scripts/run-tests.sh, which starts PulseAudio with the FIFO microphone";

// The floor QV_TEST_MIC_FLOOR asks for, in dBFS; none when it is off.
std::optional<double> askedFloor() {
    const QByteArray setting = qgetenv("QV_TEST_MIC_FLOOR").trimmed().toLower();
    if (setting == "off" || setting == "0")
        return std::nullopt;
    return setting.isEmpty() ? -60.0 : setting.toDouble();
}

// The RMS of `samples` in dBFS; -infinity for exact zeros.
double levelOf(const QList<qint16>& samples) {
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * sample;
    return samples.isEmpty() ? -INFINITY : 10.0 * std::log10(sum / samples.size() / (32768.0 * 32768.0));
}

// `seconds` of a seeded noise at about -20 dBFS: found again by its content,
// far above a floor, and every sample unlike its neighbours.
QByteArray markedPcm(double seconds, unsigned seed) {
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> sample(-6000, 6000);
    QByteArray pcm(qsizetype(seconds * kRate) * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
        const auto value = qint16(sample(random));
        std::memcpy(pcm.data() + 2 * i, &value, 2);
    }
    return pcm;
}

QList<qint16> samplesOf(const QByteArray& pcm) {
    QList<qint16> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.constData(), size_t(samples.size()) * 2);
    return samples;
}

// PulseAudio's own recorder on the default source of the server at `address`
// (the harness's when empty), keeping every sample it hands over.
class SourceRecording {
public:
    explicit SourceRecording(const QString& address = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!address.isEmpty())
            environment.insert(QStringLiteral("PULSE_SERVER"), address);
        m_parec.setProcessEnvironment(environment);
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput,
                         [this] { m_captured += m_parec.readAllStandardOutput(); });
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    }
    ~SourceRecording() {
        m_parec.terminate();
        m_parec.waitForFinished(5000);
    }

    // Whether samples flow within `timeout` (a burst fed earlier may run
    // ahead of real time, and the floor waits for it).
    bool flowing(std::chrono::milliseconds timeout = 15s) {
        return m_parec.waitForStarted(5000) && QTest::qWaitFor([this] { return count() > 0; }, int(timeout.count()));
    }
    qsizetype count() const { return m_captured.size() / 2; }
    // The samples from the `from`th on.
    QList<qint16> samples(qsizetype from = 0) const { return samplesOf(m_captured.mid(2 * from)); }
    const QByteArray& bytes() const { return m_captured; }

private:
    QProcess m_parec;
    QByteArray m_captured;
};

// Where `pcm` begins in `captured`: the best match of its first 50 ms by
// normalised correlation, when that is a clear one; -1 otherwise.
qsizetype offsetOf(const QList<qint16>& captured, const QList<qint16>& pcm) {
    constexpr qsizetype kProbe = 800;
    double probeEnergy = 0;
    for (qsizetype i = 0; i < kProbe; ++i)
        probeEnergy += double(pcm[i]) * pcm[i];
    qsizetype best = -1;
    double bestScore = 0.9;
    for (qsizetype at = 0; at + pcm.size() <= captured.size(); ++at) {
        double product = 0, energy = 0;
        for (qsizetype i = 0; i < kProbe; ++i) {
            product += double(captured[at + i]) * pcm[i];
            energy += double(captured[at + i]) * captured[at + i];
        }
        const double score = energy > 0 ? product / std::sqrt(energy * probeEnergy) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = at;
        }
    }
    return best;
}

// What lies under `pcm` where it was found in `captured`, sample by sample.
QList<qint16> underneath(const QList<qint16>& captured, qsizetype at, const QList<qint16>& pcm) {
    QList<qint16> rest(pcm.size());
    for (qsizetype i = 0; i < pcm.size(); ++i)
        rest[i] = qint16(captured[at + i] - pcm[i]);
    return rest;
}

// Checks that the floor lies under `pcm`, found whole in `recording` from its
// `from`th sample on: the difference is the floor asked for (or nothing when
// it is off). A sample lost or doubled, or the floor pushed in between what
// was fed, shifts the rest and leaves the fed audio itself as the difference.
void expectIntactUnderTheFloor(const SourceRecording& recording, qsizetype from, const QByteArray& fed,
                               std::optional<double> floor) {
    const QList<qint16> captured = recording.samples(from);
    const QList<qint16> pcm = samplesOf(fed);
    const qsizetype at = offsetOf(captured, pcm);
    ASSERT_GE(at, 0) << "the fed audio was not found in " << captured.size() << " samples";
    const double difference = levelOf(underneath(captured, at, pcm));
    if (floor)
        EXPECT_NEAR(difference, *floor, kLevelTolerance);
    else
        EXPECT_EQ(difference, -INFINITY);
}

// Writes `pcm` in 50 ms pieces, each once its time has passed, as speech
// comes from a microphone, and some up to 40 ms late, as a thread of a loaded
// machine writes them.
void feedInRealTime(const QByteArray& pcm) {
    constexpr qsizetype kPiece = kBytesPerSecond / 20;
    std::minstd_rand random(5);
    std::uniform_int_distribution<int> lateMs(0, 40);
    const auto began = std::chrono::steady_clock::now();
    for (qsizetype sent = 0; sent < pcm.size(); sent += kPiece) {
        const auto due = std::chrono::milliseconds((sent + kPiece) * 1000 / kBytesPerSecond + lateMs(random));
        std::this_thread::sleep_until(began + due);
        MicrophoneFeed::write(pcm.mid(sent, kPiece));
    }
}

TEST(HarnessMicrophoneTest, TheFloorRunsInRealTimeAtTheLevelAskedWhereNothingIsFed) {
    if (!underHarness())
        GTEST_SKIP() << kNoHarness;
    SourceRecording recording;
    ASSERT_TRUE(recording.flowing()) << "the microphone gave nothing";
    const qsizetype first = recording.count();
    const auto began = std::chrono::steady_clock::now();
    QTest::qWait(3000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const QList<qint16> heard = recording.samples(first);
    EXPECT_NEAR(double(heard.size()) / kRate / seconds, 1.0, kPaceTolerance)
        << heard.size() << " samples in " << seconds << " s";
    if (const std::optional<double> floor = askedFloor())
        EXPECT_NEAR(levelOf(heard), *floor, kLevelTolerance);
    else
        EXPECT_EQ(levelOf(heard), -INFINITY);
}

TEST(HarnessMicrophoneTest, AudioWrittenAtOnceArrivesAtOnceAndIntactUnderTheFloor) {
    if (!underHarness())
        GTEST_SKIP() << kNoHarness;
    SourceRecording recording;
    ASSERT_TRUE(recording.flowing()) << "the microphone gave nothing";
    const qsizetype first = recording.count();
    // Three seconds, more than a pipe holds, written as fast as they are taken.
    const QByteArray fed = markedPcm(3.0, 7);
    const auto began = std::chrono::steady_clock::now();
    std::thread writer([&] { MicrophoneFeed::write(fed); });
    const bool whole = QTest::qWaitFor([&] { return recording.count() - first >= fed.size() / 2; }, 10000);
    const auto took = std::chrono::steady_clock::now() - began;
    writer.join();
    ASSERT_TRUE(whole) << "the fed audio did not come through";
    QTest::qWait(200);
    EXPECT_LT(took, 1500ms) << "three seconds written at once came as if spoken";
    expectIntactUnderTheFloor(recording, first, fed, askedFloor());
}

TEST(HarnessMicrophoneTest, SpeechFedInRealTimeIsNotBrokenUpByTheFloor) {
    if (!underHarness())
        GTEST_SKIP() << kNoHarness;
    SourceRecording recording;
    ASSERT_TRUE(recording.flowing()) << "the microphone gave nothing";
    const qsizetype first = recording.count();
    const QByteArray fed = markedPcm(2.0, 11);
    std::atomic<bool> spoken = false;
    std::thread speaker([&] {
        feedInRealTime(fed);
        spoken = true;
    });
    const bool over = QTest::qWaitFor([&] { return spoken.load(); }, 10000);
    speaker.join();
    ASSERT_TRUE(over);
    QTest::qWait(300);
    expectIntactUnderTheFloor(recording, first, fed, askedFloor());
}

TEST(HarnessMicrophoneTest, AnExactMicrophoneGivesWhatIsFedWithZerosAroundItUntilItIsLetGo) {
    if (!underHarness())
        GTEST_SKIP() << kNoHarness;
    SourceRecording recording;
    ASSERT_TRUE(recording.flowing()) << "the microphone gave nothing";
    const QByteArray fed = markedPcm(1.0, 13);
    qsizetype first = 0;
    {
        const ExactMicrophone exact;
        ASSERT_TRUE(exact.held()) << "the microphone did not answer the request";
        // What was underway before the request has come through by now.
        QTest::qWait(300);
        first = recording.count();
        std::thread writer([&] { MicrophoneFeed::write(fed); });
        // The fed audio, unchanged, and half a second after it.
        QByteArray heard;
        qsizetype at = -1;
        const bool ranOn = QTest::qWaitFor(
            [&] {
                heard = recording.bytes().mid(2 * first);
                at = heard.indexOf(fed);
                return at >= 0 && heard.size() - at - fed.size() >= kBytesPerSecond / 2;
            },
            10000);
        writer.join();
        ASSERT_GE(at, 0) << "the fed audio did not come through unchanged";
        ASSERT_TRUE(ranOn) << "the microphone stopped after the fed audio";
        EXPECT_EQ(heard.left(at), QByteArray(at, '\0'));
        EXPECT_EQ(heard.mid(at + fed.size()), QByteArray(heard.size() - at - fed.size(), '\0'));
    }
    if (!askedFloor())
        return;
    // Once let go, the floor comes back.
    const qsizetype released = recording.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.count() >= released + 2 * kRate; }, 10000));
    EXPECT_NEAR(levelOf(recording.samples(released + kRate)), *askedFloor(), kLevelTolerance)
        << "the floor did not come back";
}

// The floor of a sound server of the test's own, at the level the
// environment asks for when it starts.
class PrivateMicrophoneTest : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivatePulseServer::installed())
            GTEST_SKIP() << "PulseAudio is not installed";
    }

    // The level of what a server's microphone gives while nothing is fed.
    static double floorOf(const PrivatePulseServer& sound) {
        SourceRecording recording(sound.address());
        if (!recording.flowing(5s))
            return NAN;
        const qsizetype first = recording.count();
        QTest::qWait(1000);
        return levelOf(recording.samples(first));
    }
};

TEST_F(PrivateMicrophoneTest, TheFloorIsAsLoudAsAskedAndOffGivesExactZerosAndExactAudio) {
    {
        const ScopedEnvironment loud("QV_TEST_MIC_FLOOR", "-40");
        PrivatePulseServer sound(PrivatePulseServer::Microphone::Pipe);
        ASSERT_TRUE(sound.start());
        EXPECT_NEAR(floorOf(sound), -40.0, kLevelTolerance);
    }
    ScopedEnvironment off("QV_TEST_MIC_FLOOR", "off");
    PrivatePulseServer sound(PrivatePulseServer::Microphone::Pipe);
    ASSERT_TRUE(sound.start());
    off.set("QV_TEST_MIC_FIFO", QFile::encodeName(sound.fifo()));
    SourceRecording recording(sound.address());
    ASSERT_TRUE(recording.flowing(5s)) << "the microphone gave nothing";
    const QByteArray fed = markedPcm(1.0, 17);
    std::thread writer([&] { MicrophoneFeed::write(fed); });
    QTest::qWait(1500);
    writer.join();
    const qsizetype at = recording.bytes().indexOf(fed);
    ASSERT_GE(at, 0) << "the fed audio did not come through unchanged";
    EXPECT_EQ(recording.bytes().left(at), QByteArray(at, '\0'));
    EXPECT_EQ(recording.bytes().mid(at + fed.size()), QByteArray(recording.bytes().size() - at - fed.size(), '\0'));
}

TEST_F(PrivateMicrophoneTest, TheFloorGoesOnAfterTheSoundServerIsStartedAgain) {
    const ScopedEnvironment level("QV_TEST_MIC_FLOOR", "-60");
    PrivatePulseServer sound(PrivatePulseServer::Microphone::Pipe);
    ASSERT_TRUE(sound.start());
    EXPECT_NEAR(floorOf(sound), -60.0, kLevelTolerance);
    // Nobody records for a while, so the floor fills the pipe it can no
    // longer write into, before the server goes.
    QTest::qWait(500);
    sound.stop();
    ASSERT_TRUE(sound.start());
    EXPECT_NEAR(floorOf(sound), -60.0, kLevelTolerance) << "the floor did not reach the server started again";
}

TEST_F(PrivateMicrophoneTest, ALevelThatIsNoFloorIsRefusedRatherThanHeard) {
    TempFolder folder;
    for (const QString& level : {QStringLiteral("loud"), QStringLiteral("6"), QStringLiteral("nan")}) {
        QProcess floor;
        floor.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(QUORVANE_TEST_SOURCE "/support/microphone_floor.py"), QStringLiteral("--source"),
                     folder.file(QStringLiteral("source.fifo")), QStringLiteral("--input"),
                     folder.file(QStringLiteral("mic.fifo")), QStringLiteral("--exact"),
                     folder.file(QStringLiteral("mic.exact")), QStringLiteral("--level"), level});
        ASSERT_TRUE(floor.waitForFinished(10000)) << level.toStdString() << " was taken for a floor";
        EXPECT_EQ(floor.exitCode(), 2) << level.toStdString();
    }
}

} // namespace
