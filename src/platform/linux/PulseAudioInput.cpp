/*
 * Answers device questions from the latest snapshot of the source watch, skipping every monitor
 * source, and makes captures that resolve their device through captureSource. While the watch has
 * no snapshot, each lookup gives none and allDevices gives an empty list. captureSource takes the
 * requested device or else the default one. It falls back to the server's default source in
 * kUnlistedSourceFormat only when no particular device was asked for.
 */
#include "platform/linux/PulseAudioInput.h"

#include "platform/linux/PulseConnection.h"

PulseAudioInput::PulseAudioInput(PulseConnection& connection) : m_connection(connection) {}

std::optional<QList<PulseClient::Source>> PulseAudioInput::sources() {
    // The snapshot is a local copy, so its list can be moved out.
    if (std::optional<PulseSourceWatch::Snapshot> known = m_watch.snapshot())
        return std::move(known->sources);
    return std::nullopt;
}

// A monitor gives none even when its index is listed.
std::optional<PulseClient::Source> PulseAudioInput::sourceAt(quint32 index) {
    const auto listed = sources();
    if (listed)
        for (const PulseClient::Source& source : *listed)
            if (source.index == index && !source.isMonitor)
                return source;
    return std::nullopt;
}

QList<quint32> PulseAudioInput::allDevices() {
    QList<quint32> devices;
    if (const auto listed = sources())
        for (const PulseClient::Source& source : *listed)
            if (!source.isMonitor)
                devices << source.index;
    return devices;
}

// The default source is matched by name; one that is a monitor or absent from the list gives none.
std::optional<quint32> PulseAudioInput::defaultInputDevice() {
    const std::optional<PulseSourceWatch::Snapshot> known = m_watch.snapshot();
    if (known && known->defaultSource)
        for (const PulseClient::Source& source : known->sources)
            if (source.name == *known->defaultSource && !source.isMonitor)
                return source.index;
    return std::nullopt;
}

int PulseAudioInput::inputChannelCount(quint32 device) {
    const auto source = sourceAt(device);
    return source ? source->channels : 0;
}

std::optional<QString> PulseAudioInput::deviceName(quint32 device) {
    const auto source = sourceAt(device);
    if (!source)
        return std::nullopt;
    return source->description.isEmpty() ? source->name : source->description;
}

void PulseAudioInput::prepare() { m_connection.prepare(); }

// Traced: a given device that is unlisted or has a zero rate or channel count gives none, so
// setDevice keeps the capture's current source. With no device and no usable default, the result
// is an empty name, meaning the server's default, at 16000 Hz mono.
std::optional<PulseCapture::Source> PulseAudioInput::captureSource(std::optional<quint32> device) {
    std::optional<PulseClient::Source> source;
    if (device)
        source = sourceAt(*device);
    else if (const std::optional<quint32> preferred = defaultInputDevice())
        source = sourceAt(*preferred);
    if (source && source->rate > 0 && source->channels > 0)
        return PulseCapture::Source{source->name.toUtf8(), {double(source->rate), source->channels}};
    if (device)
        return std::nullopt;
    return PulseCapture::Source{{}, kUnlistedSourceFormat};
}

std::unique_ptr<AudioCapture> PulseAudioInput::makeCapture() {
    // The lookup captures this object, so a capture calls back into it when made and on each
    // setDevice.
    return std::make_unique<PulseCapture>(m_connection,
                                          [this](std::optional<quint32> device) { return captureSource(device); });
}
