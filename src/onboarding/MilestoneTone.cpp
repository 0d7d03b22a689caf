/*
 * Synthesizes a short two-note chime as a 16-bit mono WAV in memory and plays it. wav writes the
 * 44-byte header, then for each frame sums one Voice per note, smooths the sum with a one-pole
 * low-pass and stores it as a little-endian sample. play keeps its player in a process-wide slot,
 * so the chime outlives the call and the next play replaces it.
 */
#include "onboarding/MilestoneTone.h"

#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "support/ProgramLifetime.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <numbers>

namespace MilestoneTone {
namespace {

struct Note {
    double frequency;
    double start;
    double decay;
};

// A note's level falls as exp(-decay × seconds since its start): the first note halves about every
// 24 ms, and the second, from 0.11 s, about every 41 ms.
constexpr std::array<Note, 2> kNotes{{{440.0, 0.0, 28.8}, {587.3, 0.11, 17.0}}};
constexpr double kCutoffHz = 2600.0;
constexpr double kAttackSeconds = 0.03;
constexpr double kGain = 0.18;
constexpr double kFullScale = 32000.0;
constexpr int kHeaderBytes = 44;

// The chime playing now. Its player goes when the program's lifetime ends,
// while the audio output it plays through still exists.
std::unique_ptr<AudioPlayer>& currentPlayer() {
    // The holder is never deleted, so no static destructor runs on it; only the callback
    // registered here resets it.
    static auto* player = [] {
        auto* made = new std::unique_ptr<AudioPlayer>;
        ProgramLifetime::atEnd([made] { made->reset(); });
        return made;
    }();
    return *player;
}

// One note as it sounds from its start: a sine whose phase turns and whose
// level decays by a constant factor each frame, so that a frame costs a few
// multiplications instead of a sine and an exponential.
class Voice {
public:
    Voice() = default;
    Voice(const Note& note, double rate)
        : m_start(note.start), m_turnCos(std::cos(2.0 * std::numbers::pi * note.frequency / rate)),
          m_turnSin(std::sin(2.0 * std::numbers::pi * note.frequency / rate)), m_decay(std::exp(-note.decay / rate)),
          m_frequency(note.frequency), m_decayRate(note.decay) {}

    // The note's sample at `t` seconds; called for every frame in order.
    double next(double t) {
        if (m_start > t)
            return 0.0;
        const double u = t - m_start;
        // Earlier frames return before touching any state, so the first frame that sounds seeds
        // phase and level from its own offset. At 22050 Hz the 0.11 s note starts at frame 2425.5,
        // so frame 2426 begins half a frame in.
        if (!m_sounding) {
            // The first frame need not fall on the note's start.
            m_cos = std::cos(2.0 * std::numbers::pi * m_frequency * u);
            m_sin = std::sin(2.0 * std::numbers::pi * m_frequency * u);
            m_level = std::exp(-u * m_decayRate);
            m_sounding = true;
        }
        // The ramp reaches full level at 30 ms, and half at 15 ms; two notes at full level sum to
        // at most ±0.36.
        const double value = std::min(u / kAttackSeconds, 1.0) * m_sin * m_level * kGain;
        // The new sine needs the old cosine, so the turned cosine waits in a temporary.
        const double turnedCos = m_cos * m_turnCos - m_sin * m_turnSin;
        m_sin = m_sin * m_turnCos + m_cos * m_turnSin;
        m_cos = turnedCos;
        m_level *= m_decay;
        return value;
    }

private:
    double m_start = 0.0;
    double m_turnCos = 1.0, m_turnSin = 0.0, m_decay = 1.0;
    double m_frequency = 0.0, m_decayRate = 0.0;
    bool m_sounding = false;
    double m_cos = 1.0, m_sin = 0.0, m_level = 0.0;
};

void putU32(char* at, quint32 value) { qToLittleEndian(value, at); }
void putU16(char* at, quint16 value) { qToLittleEndian(value, at); }

} // namespace

QByteArray wav(double rate, double seconds) {
    const double frames = std::trunc(rate * seconds);
    const double maxFrames = (std::numeric_limits<quint32>::max() - 36.0) / 2.0;
    // The comparisons are negated so that a NaN length or rate also fails and gives an empty
    // array. The frame bound keeps the RIFF size (data bytes plus 36) within 32 bits, and the rate
    // bound does the same for the byte rate.
    if (!(frames >= 0) || frames > maxFrames || !(rate > 0) || rate > std::numeric_limits<quint32>::max() / 2.0)
        return {};
    const qint64 n = static_cast<qint64>(frames);
    const quint32 dataSize = static_cast<quint32>(n * 2);

    QByteArray out(kHeaderBytes + static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    char* p = out.data();
    std::copy_n("RIFF", 4, p);
    putU32(p + 4, dataSize + 36);
    std::copy_n("WAVE", 4, p + 8);
    std::copy_n("fmt ", 4, p + 12);
    putU32(p + 16, 16);
    putU16(p + 20, 1);
    putU16(p + 22, 1);
    putU32(p + 24, static_cast<quint32>(rate));
    putU32(p + 28, static_cast<quint32>(rate) * 2);
    putU16(p + 32, 2);
    putU16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    putU32(p + 40, dataSize);

    // Low-pass coefficient for 2600 Hz: at 44100 Hz a ≈ 0.31, so each output moves 31% of the way
    // toward the input.
    const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * kCutoffHz / rate);
    std::array<Voice, kNotes.size()> voices;
    for (std::size_t i = 0; i < kNotes.size(); ++i)
        voices[i] = Voice(kNotes[i], rate);
    double y = 0.0;
    char* samples = p + kHeaderBytes;
    for (qint64 k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / rate;
        double x = 0.0;
        for (Voice& voice : voices)
            x += voice.next(t);
        y = y + a * (x - y);
        const auto sample = static_cast<qint16>(std::clamp(y, -1.0, 1.0) * kFullScale);
        qToLittleEndian(sample, samples + k * 2);
    }
    return out;
}

void play() {
    std::unique_ptr<AudioPlayer>& slot = currentPlayer();
    const QByteArray data = wav(kSampleRate, kSeconds);
    AudioPlayer::Factory* players = Platform::current().audioPlayers;
    // An empty array leaves a chime that is already playing untouched; a missing factory drops it.
    if (data.isEmpty())
        return;
    if (!players) {
        slot.reset();
        return;
    }
    slot = players->create(data);
    if (!slot)
        return;
    slot->setVolume(kVolume);
    slot->play();
}

} // namespace MilestoneTone
