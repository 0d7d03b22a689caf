#pragma once

#include "audio/WavData.h"

#include <QByteArray>
#include <QList>

#include <cmath>
#include <numbers>

// A 440 Hz tone of `seconds` at half scale, as the speech server's 16-bit PCM WAV.
inline QByteArray toneWav(double seconds) {
    QList<float> samples;
    for (int i = 0; i < int(seconds * WavData::kSampleRate); ++i)
        samples << 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * i / WavData::kSampleRate));
    return WavData::encode(samples);
}
