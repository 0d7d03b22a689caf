/*
 * Stands in for the output volume service with a map of device volumes a test fills and reads
 * back: volume() and setVolume() act only on devices already in `volumes`, `failReads` and
 * `refuseWrites` make them fail, and `writes` counts successful writes. Once the time given to
 * giveUpAt() has passed, no default device is reported and every read and write fails.
 */
#pragma once

#include "platform/OutputVolume.h"

#include <QMap>

// Output devices with volumes a test sets and reads back.
class FakeOutputVolume : public OutputVolume {
public:
    std::optional<QString> defaultOutputDevice() override { return givenUp() ? std::nullopt : defaultDevice; }
    std::optional<ChannelVolumes> volume(const QString& device) override {
        if (failReads || givenUp() || !volumes.contains(device))
            return std::nullopt;
        return volumes.value(device);
    }
    bool setVolume(const QString& device, const ChannelVolumes& channels) override {
        if (refuseWrites || givenUp() || !volumes.contains(device))
            return false;
        volumes[device] = channels;
        ++writes;
        return true;
    }

    // Sets the moment after which every call answers as if the service were gone.
    void giveUpAt(std::chrono::steady_clock::time_point moment) override { givingUpAt = moment; }
    // False while no moment is set; true from that moment on, the moment itself included.
    bool givenUp() const { return givingUpAt && std::chrono::steady_clock::now() >= *givingUpAt; }

    std::optional<QString> defaultDevice;
    std::optional<std::chrono::steady_clock::time_point> givingUpAt;
    QMap<QString, ChannelVolumes> volumes;
    bool failReads = false;
    bool refuseWrites = false;
    int writes = 0;
};
