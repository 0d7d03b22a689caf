#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

// A synchronous conversation with the PulseAudio server (or PipeWire's
// PulseAudio service) about its outputs: connects when made, asks on each
// call, disconnects when destroyed. Every call gives up after kTimeout rather
// than hang the caller, which is never the GUI thread, and sooner when the
// moment its owner gives up on the server has come. Keeps libpulse out of the
// headers the rest of the program includes.
class PulseClient {
public:
    struct Source {
        quint32 index = 0;
        QString name;
        QString description;
        int rate = 0;
        int channels = 0;
        bool isMonitor = false;
    };
    struct Sink {
        QString name;
        QList<quint32> volume; // per channel, in the server's raw volume units
    };

    using Moment = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds kTimeout{2500};
    // How often a wait for the server looks at the moment to give up.
    static constexpr std::chrono::milliseconds kGiveUpCheck{50};

    // The server's raw volume of a device at 100 %.
    static quint32 normalVolume();

    // Every wait ends at `giveUpAt` (read at each look), which must outlive
    // this object; connecting is one of them.
    explicit PulseClient(const std::atomic<Moment>& giveUpAt);
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Connected, and no call has found the connection lost since.
    bool isConnected() const;
    std::optional<QString> defaultSinkName();
    std::optional<Sink> sink(const QString& name);
    bool setSinkVolume(const QString& name, const QList<quint32>& volume);

private:
    struct State;
    State* m_state;
};
