#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PulseConnection;

// One capture of a PulseAudio source over the program's own connection. It
// asks the server for 32-bit float frames at the source's own rate and
// channel count (the server converts when it must), which arrive on the
// connection's thread and go to the tap in buffers of the tap's size;
// removing the tap first hands over the frames still pending, so the end of a
// take is not lost. start() waits for the server's answer at most kOpenWait:
// a server that hangs leaves the capture opening without the caller, and a
// stop meanwhile ends it. A capture whose server goes away captures nothing
// more; the next one connects anew. Made, used and destroyed on one thread;
// no thread of its own outlives it.
class PulseCapture : public AudioCapture {
public:
    static constexpr std::chrono::milliseconds kOpenWait{250};

    // A source to capture from: its server name (empty for the server's
    // default source) and the format to ask for.
    struct Source {
        QByteArray name;
        Format format;
    };
    // The source of a device number, or of the default input for none; none
    // for a device the server does not list.
    using SourceLookup = std::function<std::optional<Source>(std::optional<quint32> device)>;

    // `connection` must outlive the capture.
    PulseCapture(PulseConnection& connection, SourceLookup lookup);
    ~PulseCapture() override;

    void setDevice(quint32 device) override;
    Format format() const override;
    // Within kOpenWait, code 3 "No microphone input available" when no
    // server can be reached, or code 1 "The microphone could not be opened."
    // when the server refused the capture; none when it opened, or is still
    // opening.
    std::optional<QuorvaneError> start() override;
    void installTap(qsizetype framesPerBuffer, Tap tap) override;
    void removeTap() override;
    void stop() override;

private:
    // What the connection's thread works on; it outlives this object while
    // the server has not answered the opening.
    struct Session;

    PulseConnection& m_connection;
    SourceLookup m_lookup;
    Source m_source;
    std::shared_ptr<Session> m_session;
};
