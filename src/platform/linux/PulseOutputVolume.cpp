/*
 * Converts between per-channel volumes, given as fractions of PulseClient::normalVolume(), and the
 * server's raw whole-number volumes. Every request goes through one kept PulseClient, which keepIf
 * drops after any failed answer.
 */
#include "platform/linux/PulseOutputVolume.h"

#include "platform/linux/PulseClient.h"

#include <algorithm>
#include <cmath>

PulseOutputVolume::PulseOutputVolume() = default;
PulseOutputVolume::~PulseOutputVolume() = default;

PulseClient& PulseOutputVolume::client() {
    // The client is replaced when there is none or it is no longer connected. Each new client is
    // made with m_giveUpAt.
    if (!m_client || !m_client->isConnected())
        m_client = std::make_unique<PulseClient>(m_giveUpAt);
    return *m_client;
}

std::optional<QString> PulseOutputVolume::defaultOutputDevice() { return keepIf(client().defaultSinkName()); }

std::optional<OutputVolume::ChannelVolumes> PulseOutputVolume::volume(const QString& device) {
    const std::optional<PulseClient::Sink> sink = keepIf(client().sink(device));
    // A sink without channel volumes gives no answer, but only a failed call drops the client.
    if (!sink || sink->volume.isEmpty())
        return std::nullopt;
    ChannelVolumes volumes;
    for (const quint32 raw : sink->volume)
        volumes << double(raw) / PulseClient::normalVolume();
    return volumes;
}

bool PulseOutputVolume::setVolume(const QString& device, const ChannelVolumes& volumes) {
    // Raw volumes are whole numbers, so a volume read before comes back exactly.
    QList<quint32> raw;
    for (const double volume : volumes)
        raw << quint32(std::lround(std::clamp(volume, 0.0, 16.0) * PulseClient::normalVolume()));
    return keepIf(client().setSinkVolume(device, raw));
}

void PulseOutputVolume::giveUpAt(std::chrono::steady_clock::time_point moment) { m_giveUpAt.store(moment); }
