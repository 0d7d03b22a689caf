#pragma once

#include "platform/AudioInput.h"
#include "platform/linux/PulseCapture.h"
#include "platform/linux/PulseSourceWatch.h"

class PulseConnection;

// Microphones as PulseAudio lists them (sources, without the monitors of
// outputs), captured over the program's own connection to the server. The
// list comes from a connection kept open, so a question never waits for the
// server: until that connection has answered, and while the server is gone,
// there is no list, and a capture takes the server's default source.
class PulseAudioInput : public AudioInput {
public:
    // The format asked of a source the list does not describe (before the
    // list is heard): the take's own, which the server converts to.
    static constexpr AudioCapture::Format kUnlistedSourceFormat{16000, 1};

    // `connection` carries the captures and must outlive them and this object.
    explicit PulseAudioInput(PulseConnection& connection);

    QList<quint32> allDevices() override;
    std::optional<quint32> defaultInputDevice() override;
    int inputChannelCount(quint32 device) override;
    std::optional<QString> deviceName(quint32 device) override;
    std::unique_ptr<AudioCapture> makeCapture() override;
    void prepare() override;
    // Whether the kept connection has answered and the list is known.
    bool heard() const { return m_watch.snapshot().has_value(); }

private:
    std::optional<PulseClient::Source> sourceAt(quint32 index);
    std::optional<QList<PulseClient::Source>> sources();
    std::optional<PulseCapture::Source> captureSource(std::optional<quint32> device);

    PulseConnection& m_connection;
    PulseSourceWatch m_watch;
};
