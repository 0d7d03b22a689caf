#pragma once

#include "platform/linux/WavPcm.h"

#include <SoundTouch.h>

#include <vector>

// A sound read out as float frames at its own rate, its tempo changed by
// SoundTouch so that a faster reading keeps its voice; at the normal tempo
// the samples pass straight through. SoundTouch is flushed only once the
// sound has run dry, so sounds appended in time follow on without its end
// padding. Reads the sound it is given, which must outlive it; one thread at
// a time.
class TempoStream {
public:
    // Reads `pcm` from `frame` (counted from the start of the sound) at `tempo`.
    TempoStream(const WavPcm& pcm, qint64 frame, double tempo);

    // Writes up to `frames` frames to `out`; the number written, 0 once the
    // sound (as it stands) is over.
    qint64 read(float* out, qint64 frames);
    // Whether everything the sound holds now has been read.
    bool atEnd() const;
    // New frames were appended to the sound.
    void grew() { m_flushed = false; }
    // The next frame to be read, from the start of the sound.
    qint64 frame() const { return m_frame; }

private:
    static constexpr qint64 kFeedFrames = 2048;

    bool stretching() const { return m_tempo != 1.0; }
    void convert(qint64 frame, qint64 count, float* out) const;

    const WavPcm& m_pcm;
    qint64 m_frame;
    double m_tempo;
    soundtouch::SoundTouch m_stretch;
    std::vector<float> m_input;
    bool m_flushed = false;
};
