/*
 * Talks to the PulseAudio server synchronously over a private, non-threaded main loop. The
 * constructor connects and runs the loop until the context is ready or has failed. Each query
 * issues an operation, and finish() runs the loop until that operation completes. Each wait is
 * bounded by kTimeout from its own start and by the owner's giveUpAt, which is rechecked at least
 * every kGiveUpCheck. Callbacks write their results into the caller's locals through the userdata
 * pointer.
 */
#include "platform/linux/PulseClient.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <algorithm>

struct PulseClient::State {
    explicit State(const std::atomic<Moment>& giveUpAt) : giveUpAt(giveUpAt) {}

    // A reference, read again on every pass, so an owner that moves this moment earlier cuts a
    // running wait short.
    const std::atomic<Moment>& giveUpAt;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool connected = false;

    // Runs the loop until `done` holds, the time is up or the owner gives up.
    template <typename Done> bool runUntil(Done done) {
        // The deadline is fixed per call, so each wait may take up to kTimeout.
        const Moment timedOut = std::chrono::steady_clock::now() + kTimeout;
        while (!done()) {
            const Moment now = std::chrono::steady_clock::now();
            const Moment end = std::min(timedOut, giveUpAt.load());
            if (now >= end)
                return false;
            // The poll waits for the time left, rounded up by 1 µs so truncation cannot wake it
            // just short of the end, but never for more than kGiveUpCheck. Example: with 120 ms
            // left it waits 50 ms; with 30.4 ms left it waits 30401 µs.
            const auto wait = std::min(std::chrono::duration_cast<std::chrono::microseconds>(end - now)
                                           + std::chrono::microseconds(1),
                                       std::chrono::microseconds(kGiveUpCheck));
            // Any error from the loop ends the wait as a failure.
            if (pa_mainloop_prepare(loop, int(wait.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    // Waits for an operation to finish; a failed request gives false.
    bool finish(pa_operation* operation) {
        if (!operation)
            return false;
        const bool finished = runUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // A timed-out operation is cancelled, so its callback can no longer write into the
        // caller's locals after the call returns.
        if (!finished)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return finished;
    }
};

quint32 PulseClient::normalVolume() { return PA_VOLUME_NORM; }

// Each early return leaves connected false, so every later query gives none or false.
PulseClient::PulseClient(const std::atomic<Moment>& giveUpAt) : m_state(new State(giveUpAt)) {
    m_state->loop = pa_mainloop_new();
    if (!m_state->loop)
        return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quorvane");
    m_state->context = pa_context_new_with_proplist(pa_mainloop_get_api(m_state->loop), "Quorvane", properties);
    pa_proplist_free(properties);
    // PA_CONTEXT_NOAUTOSPAWN makes this connect only to a server that is already running.
    if (!m_state->context || pa_context_connect(m_state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    pa_context* context = m_state->context;
    // Waits until the context is ready or has entered a bad state; a timeout also leaves connected
    // false.
    m_state->runUntil([context] {
        return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || pa_context_get_state(context) == PA_CONTEXT_READY;
    });
    m_state->connected = pa_context_get_state(context) == PA_CONTEXT_READY;
}

PulseClient::~PulseClient() {
    if (m_state->context) {
        pa_context_disconnect(m_state->context);
        pa_context_unref(m_state->context);
    }
    if (m_state->loop)
        pa_mainloop_free(m_state->loop);
    delete m_state;
}

bool PulseClient::isConnected() const {
    // Checking connected first keeps a null context away from pa_context_get_state.
    return m_state->connected && pa_context_get_state(m_state->context) == PA_CONTEXT_READY;
}

std::optional<QString> PulseClient::defaultSinkName() {
    if (!m_state->connected)
        return std::nullopt;
    std::optional<QString> name;
    // On a lost context libpulse returns a null operation, which finish turns into none.
    pa_operation* operation = pa_context_get_server_info(
        m_state->context,
        [](pa_context*, const pa_server_info* info, void* user) {
            // The name stays none when the server has no default sink.
            if (info && info->default_sink_name)
                *static_cast<std::optional<QString>*>(user) = QString::fromUtf8(info->default_sink_name);
        },
        &name);
    if (!m_state->finish(operation))
        return std::nullopt;
    return name;
}

std::optional<PulseClient::Sink> PulseClient::sink(const QString& name) {
    if (!m_state->connected)
        return std::nullopt;
    std::optional<Sink> found;
    const QByteArray key = name.toUtf8();
    pa_operation* operation = pa_context_get_sink_info_by_name(
        m_state->context, key.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            // The callback runs once more with eol set after the last entry; only the call with
            // info fills the result, so an unknown sink gives none.
            if (eol || !info)
                return;
            Sink sink;
            sink.name = QString::fromUtf8(info->name ? info->name : "");
            for (int c = 0; c < info->volume.channels; ++c)
                sink.volume << info->volume.values[c];
            *static_cast<std::optional<Sink>*>(user) = sink;
        },
        &found);
    if (!m_state->finish(operation))
        return std::nullopt;
    return found;
}

bool PulseClient::setSinkVolume(const QString& name, const QList<quint32>& volume) {
    // An empty list, or one with more than PA_CHANNELS_MAX channels, is refused before anything is
    // asked of the server.
    if (!m_state->connected || volume.isEmpty() || volume.size() > PA_CHANNELS_MAX)
        return false;
    pa_cvolume levels;
    pa_cvolume_init(&levels);
    levels.channels = quint8(volume.size());
    for (int c = 0; c < volume.size(); ++c)
        levels.values[c] = std::min<quint32>(volume[c], PA_VOLUME_MAX);
    int succeeded = 0;
    const QByteArray key = name.toUtf8();
    pa_operation* operation = pa_context_set_sink_volume_by_name(
        m_state->context, key.constData(), &levels,
        [](pa_context*, int success, void* user) { *static_cast<int*>(user) = success; }, &succeeded);
    // True only when the operation completed and the server reported success.
    return m_state->finish(operation) && succeeded;
}
