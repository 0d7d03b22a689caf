#pragma once

#include <QByteArray>

#include <optional>

// The PCM samples of a RIFF WAVE file: 8-bit unsigned, 16 or 32-bit signed
// integer, or 32-bit float, any rate and channel count. A value; any thread.
struct WavPcm {
    enum class Encoding { UInt8, Int16, Int32, Float };

    Encoding encoding = Encoding::Int16;
    int channels = 0;
    int rate = 0;
    int bytesPerFrame = 0;
    // The frames before `data` that were played and let go.
    qint64 releasedFrames = 0;
    QByteArray data;

    // The samples of `wav`; none for anything that is not a PCM WAV file with
    // at least one frame.
    static std::optional<WavPcm> parse(const QByteArray& wav);

    // Frames from the start of the sound, the released ones included.
    qint64 frames() const { return releasedFrames + data.size() / bytesPerFrame; }
    // Whether `other` can follow this sound in one stream.
    bool sameFormat(const WavPcm& other) const {
        return encoding == other.encoding && channels == other.channels && rate == other.rate;
    }
    // One sample, counted from the start of the sound, as a float in [-1, 1];
    // it must not be one of the released frames.
    float sampleAt(qsizetype sample) const;
    // Lets go of the frames before `frame`, so that their memory is freed.
    void releaseBefore(qint64 frame);
};
