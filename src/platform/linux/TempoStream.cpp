#include "platform/linux/TempoStream.h"

#include <algorithm>

TempoStream::TempoStream(const WavPcm& pcm, qint64 frame, double tempo) : m_pcm(pcm), m_frame(frame), m_tempo(tempo) {
    if (!stretching())
        return;
    m_stretch.setSampleRate(uint(m_pcm.rate));
    m_stretch.setChannels(uint(m_pcm.channels));
    m_stretch.setTempo(m_tempo);
    // Speech: the settings SoundTouch advises for it.
    m_stretch.setSetting(SETTING_SEQUENCE_MS, 40);
    m_stretch.setSetting(SETTING_SEEKWINDOW_MS, 15);
    m_stretch.setSetting(SETTING_OVERLAP_MS, 8);
}

bool TempoStream::atEnd() const {
    return m_frame >= m_pcm.frames() && (!stretching() || (m_flushed && m_stretch.numSamples() == 0));
}

qint64 TempoStream::read(float* out, qint64 frames) {
    if (frames <= 0)
        return 0;
    if (!stretching()) {
        const qint64 count = std::clamp<qint64>(m_pcm.frames() - m_frame, 0, frames);
        convert(m_frame, count, out);
        m_frame += count;
        return count;
    }
    while (qint64(m_stretch.numSamples()) < frames && !(m_frame >= m_pcm.frames() && m_flushed)) {
        if (m_frame < m_pcm.frames()) {
            const qint64 count = std::min<qint64>(kFeedFrames, m_pcm.frames() - m_frame);
            m_input.resize(size_t(count * m_pcm.channels));
            convert(m_frame, count, m_input.data());
            m_stretch.putSamples(m_input.data(), uint(count));
            m_frame += count;
        } else {
            m_stretch.flush();
            m_flushed = true;
        }
    }
    return qint64(m_stretch.receiveSamples(out, uint(frames)));
}

void TempoStream::convert(qint64 frame, qint64 count, float* out) const {
    const qsizetype first = qsizetype(frame) * m_pcm.channels;
    for (qsizetype i = 0; i < count * m_pcm.channels; ++i)
        out[i] = m_pcm.sampleAt(first + i);
}
