/*
 * Checks MilestoneTone's chime in four ways: the WAV header byte by byte, every sample against a
 * reference synthesis, how the length follows rate and duration, and playback through the fake
 * platform's audio players. The chime is also written to the artifacts folder so it can be
 * listened to.
 */
#include "onboarding/MilestoneTone.h"
#include "support/Artifacts.h"
#include "support/FakePlatform.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Mono 16-bit samples follow the 44-byte header at two bytes each, so frame 1 starts at byte 46.
qint16 sampleAt(const QByteArray& wav, int frame) {
    return qFromLittleEndian<qint16>(wav.constData() + 44 + frame * 2);
}

TEST(MilestoneToneTest, TheChimeIsAComplete44kMonoWavFile) {
    const QByteArray wav = MilestoneTone::wav(MilestoneTone::kSampleRate, MilestoneTone::kSeconds);
    // 58256 bytes is the 44-byte header plus 58212 data bytes, which is 29106 frames, about 0.66 s
    // at 44100 Hz. The RIFF size 58248 is the total less 8, and the byte rate 88200 is 44100 times
    // 2 bytes.
    ASSERT_EQ(wav.size(), 58256);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 58248U);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 16), 16U);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 44100U);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 88200U);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 32), 2);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 58212U);

    QDir().mkpath(Artifacts::folder());
    QFile out(QDir(Artifacts::folder()).filePath(QStringLiteral("milestone-chime.wav")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(wav);
}

// The chime as its notes are written: A4 from the start and D5 from 110 ms,
// each with a 30 ms attack and its own decay, through a one-pole low-pass at
// 2.6 kHz. Each frame computed on its own, as no player would.
double writtenChime(int frame, double& filtered) {
    struct Note {
        double frequency, start, decay;
    };
    const double t = frame / 44100.0;
    double x = 0.0;
    for (const Note note : {Note{440.0, 0.0, 28.8}, Note{587.3, 0.11, 17.0}}) {
        if (t < note.start)
            continue;
        const double u = t - note.start;
        // Each note ramps in linearly over 30 ms, decays exponentially and is scaled by 0.18. D5
        // joins at 0.11 s, frame 4851.
        x += std::min(u / 0.03, 1.0) * std::sin(2 * M_PI * note.frequency * u) * std::exp(-u * note.decay) * 0.18;
    }
    // filtered carries the low-pass state from frame to frame, so frames must be computed in order
    // from 0 with filtered starting at 0. The coefficient works out to about 0.31.
    filtered += (1.0 - std::exp(-2 * M_PI * 2600.0 / 44100.0)) * (x - filtered);
    return std::clamp(filtered, -1.0, 1.0) * 32000.0;
}

TEST(MilestoneToneTest, TheSamplesAreTheTwoNotesFromSilenceToTheEnd) {
    const QByteArray wav = MilestoneTone::wav(MilestoneTone::kSampleRate, MilestoneTone::kSeconds);
    ASSERT_EQ(wav.size(), 58256);
    // At frame 0 both the ramp and the sine are zero, so the filtered value and the sample are 0.
    EXPECT_EQ(sampleAt(wav, 0), 0);
    int peak = 0;
    double filtered = 0.0;
    for (int k = 0; k < 29106; ++k) {
        const int sample = sampleAt(wav, k);
        peak = std::max(peak, std::abs(sample));
        // The tolerance of 1 allows for rounding to whole sample values.
        ASSERT_NEAR(sample, writtenChime(k, filtered), 1.0) << "frame " << k;
    }
    EXPECT_LE(peak, 32000);
    EXPECT_GT(peak, 1000) << "the chime is audible";
}

TEST(MilestoneToneTest, LengthsFollowTheRateAndImpossibleOnesGiveNothing) {
    // 0.5 s at 8000 Hz is 4000 frames, or 8000 bytes after the header. Zero seconds gives the
    // header alone, and negative or enormous lengths give an empty array.
    EXPECT_EQ(MilestoneTone::wav(8000, 0.5).size(), 44 + 8000);
    EXPECT_EQ(MilestoneTone::wav(44100, 0).size(), 44);
    EXPECT_TRUE(MilestoneTone::wav(44100, -1).isEmpty());
    EXPECT_TRUE(MilestoneTone::wav(44100, 1e9).isEmpty());
}

TEST(MilestoneToneTest, PlayingUsesHalfVolumeAndANewChimeEndsTheLastOne) {
    ScopedFakePlatform platform;
    MilestoneTone::play();
    ASSERT_EQ(platform.audioPlayers.made.size(), 1);
    EXPECT_EQ(platform.audioPlayers.made[0]->wav.size(), 58256);
    EXPECT_FLOAT_EQ(platform.audioPlayers.made[0]->volume, 0.5F);
    EXPECT_TRUE(platform.audioPlayers.made[0]->playing);
    // The second play stops the first player before the new one starts playing.
    MilestoneTone::play();
    ASSERT_EQ(platform.audioPlayers.made.size(), 2);
    EXPECT_TRUE(platform.audioPlayers.made[0]->stopped);
    EXPECT_TRUE(platform.audioPlayers.made[1]->playing);
}

} // namespace
