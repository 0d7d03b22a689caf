#include "platform/linux/WavPcm.h"

#include <QtEndian>

#include <algorithm>

std::optional<WavPcm> WavPcm::parse(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavPcm pcm;
    bool haveFormat = false;
    bool knownEncoding = false;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = std::min<qsizetype>(size, wav.size() - body);
        if (id == "fmt " && available >= 16) {
            const uchar* f = reinterpret_cast<const uchar*>(wav.constData() + body);
            const quint16 tag = qFromLittleEndian<quint16>(f);
            pcm.channels = qFromLittleEndian<quint16>(f + 2);
            pcm.rate = int(qFromLittleEndian<quint32>(f + 4));
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            const bool integer = tag == 1 || tag == 0xFFFE;
            knownEncoding = true;
            if (integer && bits == 8)
                pcm.encoding = Encoding::UInt8;
            else if (integer && bits == 16)
                pcm.encoding = Encoding::Int16;
            else if (integer && bits == 32)
                pcm.encoding = Encoding::Int32;
            else if (tag == 3 && bits == 32)
                pcm.encoding = Encoding::Float;
            else
                knownEncoding = false;
            pcm.bytesPerFrame = pcm.channels * bits / 8;
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            pcm.data = wav.mid(body, available);
            break;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || !knownEncoding || pcm.channels <= 0 || pcm.rate <= 0 || pcm.bytesPerFrame <= 0
        || pcm.data.isEmpty())
        return std::nullopt;
    pcm.data.truncate(pcm.data.size() - pcm.data.size() % pcm.bytesPerFrame);
    if (pcm.data.isEmpty())
        return std::nullopt;
    return pcm;
}

float WavPcm::sampleAt(qsizetype sample) const {
    const char* bytes = data.constData();
    const qsizetype index = sample - qsizetype(releasedFrames) * channels;
    switch (encoding) {
    case Encoding::UInt8:
        return (float(uchar(bytes[index])) - 128.0f) / 128.0f;
    case Encoding::Int16:
        return float(qFromLittleEndian<qint16>(bytes + 2 * index)) / 32768.0f;
    case Encoding::Int32:
        return float(double(qFromLittleEndian<qint32>(bytes + 4 * index)) / 2147483648.0);
    case Encoding::Float:
        return qFromLittleEndian<float>(bytes + 4 * index);
    }
    return 0;
}

void WavPcm::releaseBefore(qint64 frame) {
    const qint64 released = std::min(frame, frames()) - releasedFrames;
    if (released <= 0)
        return;
    // A copy of what is left, so the played frames' buffer is freed.
    data = data.sliced(qsizetype(released) * bytesPerFrame);
    releasedFrames += released;
}
