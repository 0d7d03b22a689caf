/*
 * Keeps a snapshot of the server's sources and its default source, refreshed on a libpulse
 * threaded loop of its own. The constructor makes the first connection before the loop starts.
 * Once the context is ready, it subscribes to source and server events, and each event asks again
 * for server info and then the source list. The list's end publishes the gathered snapshot under
 * the mutex. A failed or ended connection clears the snapshot and schedules a new connection after
 * kRetryDelay, so snapshot() gives nullopt while the server is gone.
 */
#include "platform/linux/PulseSourceWatch.h"

#include <pulse/pulseaudio.h>

#include <QMutex>
#include <QMutexLocker>

struct PulseSourceWatch::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_proplist* properties = nullptr;
    pa_context* context = nullptr;
    // The next connection's wait, while the server is gone.
    pa_time_event* retry = nullptr;

    // Guards only `current`, which snapshot() reads from other threads; `gathering` belongs to the
    // loop's thread.
    mutable QMutex lock;
    std::optional<Snapshot> current;
    // The answer being gathered. One context answers in the order it was
    // asked, so the server's names come before the list that follows them.
    Snapshot gathering;

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

    // A new connection in place of the last one. Before the loop runs, then
    // on libpulse's thread, never inside a callback of the context it ends.
    void connect() {
        forget();
        // Drops a half-gathered answer of the old connection, so it cannot mix into the new one's.
        gathering = {};
        context = pa_context_new_with_proplist(api(), "Quorvane", properties);
        if (!context) {
            retryLater();
            return;
        }
        pa_context_set_state_callback(context, &State::onState, this);
        // With PA_CONTEXT_NOAUTOSPAWN no server is started for the watch; a refused connect is
        // tried again later.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            retryLater();
    }

    void forget() {
        if (!context)
            return;
        // The callbacks are detached before disconnecting, so the disconnect's state change does
        // not reach onState and schedule a retry.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // A lost or refused connection is made again after a while: the server
    // may be restarting.
    void retryLater() {
        // At most one retry is pending; another failure before it fires adds none.
        if (retry)
            return;
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), pa_usec_t(kRetryDelay.count()) * PA_USEC_PER_MSEC);
        retry = api()->time_new(api(), &at, &State::onRetry, this);
    }

    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
        auto* state = static_cast<State*>(user);
        // The event is freed and the slot cleared before connect(), so a failing connect can
        // schedule the next retry.
        api->time_free(event);
        state->retry = nullptr;
        state->connect();
    }

    // libpulse's thread from here on.
    void ask() {
        if (pa_operation* names = pa_context_get_server_info(context, &State::onServerInfo, this))
            pa_operation_unref(names);
        if (pa_operation* list = pa_context_get_source_info_list(context, &State::onSource, this))
            pa_operation_unref(list);
    }

    static void onState(pa_context* context, void* user) {
        auto* state = static_cast<State*>(user);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Subscribes only once the context is ready; a change of default source is a server
            // event, so it is seen too.
            pa_context_set_subscribe_callback(context, &State::onChange, state);
            if (pa_operation* subscribed = pa_context_subscribe(
                    context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
                    nullptr))
                pa_operation_unref(subscribed);
            state->ask();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            {
                // The snapshot goes at once, so callers see no sources from a server that is gone.
                const QMutexLocker locker(&state->lock);
                state->current.reset();
            }
            state->retryLater();
            break;
        }
        default:
            break;
        }
    }

    static void onChange(pa_context*, pa_subscription_event_type_t, uint32_t, void* user) {
        static_cast<State*>(user)->ask();
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
        auto* state = static_cast<State*>(user);
        // An answer without a default name leaves the default source empty.
        state->gathering.defaultSource.reset();
        if (info && info->default_source_name)
            state->gathering.defaultSource = QString::fromUtf8(info->default_source_name);
    }

    static void onSource(pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* state = static_cast<State*>(user);
        if (eol) {
            // The answer is taken out whatever eol says, so the next one starts empty. Only a
            // positive eol, the list's normal end, publishes it; a negative one keeps the last
            // snapshot.
            Snapshot done = std::exchange(state->gathering, {});
            if (eol > 0) {
                const QMutexLocker locker(&state->lock);
                state->current = std::move(done);
            }
            return;
        }
        PulseClient::Source source;
        source.index = info->index;
        // Null names become empty strings.
        source.name = QString::fromUtf8(info->name ? info->name : "");
        source.description = QString::fromUtf8(info->description ? info->description : "");
        source.rate = int(info->sample_spec.rate);
        source.channels = info->sample_spec.channels;
        // A source that mirrors a sink carries that sink's index here.
        source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        state->gathering.sources.append(source);
    }
};

PulseSourceWatch::PulseSourceWatch() : m_state(std::make_unique<State>()) {
    m_state->loop = pa_threaded_mainloop_new();
    // Without a loop the watch stays empty: snapshot() gives nullopt and the destructor does
    // nothing.
    if (!m_state->loop)
        return;
    m_state->properties = pa_proplist_new();
    pa_proplist_sets(m_state->properties, PA_PROP_APPLICATION_NAME, "Quorvane");
    // Connecting before the loop starts needs no lock, since no other thread runs the context yet.
    m_state->connect();
    pa_threaded_mainloop_start(m_state->loop);
}

PulseSourceWatch::~PulseSourceWatch() {
    if (!m_state->loop)
        return;
    // The loop's thread is stopped first, so it runs no callback while the timer and context are
    // freed.
    pa_threaded_mainloop_stop(m_state->loop);
    if (m_state->retry)
        m_state->api()->time_free(m_state->retry);
    m_state->forget();
    pa_threaded_mainloop_free(m_state->loop);
    pa_proplist_free(m_state->properties);
}

std::optional<PulseSourceWatch::Snapshot> PulseSourceWatch::snapshot() const {
    const QMutexLocker locker(&m_state->lock);
    return m_state->current;
}
