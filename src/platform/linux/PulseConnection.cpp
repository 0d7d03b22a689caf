/*
 * Keeps a single PulseAudio context on a threaded main loop, which every capture shares. Work is
 * handed in through withContext and runs under the loop's lock. It runs at once with a ready
 * context, or later from onState when the context becomes ready or fails. It runs at once with
 * null when no context can be made. A failed or missing context is replaced on the next
 * withContext, and Lock wraps the loop's lock for callers that touch streams.
 */
#include "platform/linux/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <utility>
#include <vector>

struct PulseConnection::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_proplist* properties = nullptr;
    pa_context* context = nullptr;
    // Work handed in while the connection was being made.
    std::vector<std::function<void(pa_context*)>> waiting;

    // The loop's lock is held from here on.

    bool usable() const { return context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }

    // A new connection in place of one that was lost or refused. Streams made
    // on the old one hold it until they go; it tells nothing more here.
    void connect() {
        // Any old context is dropped first; forget detaches its callback, so its final state
        // changes cannot answer new work.
        forget();
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Quorvane", properties);
        if (!context)
            return;
        pa_context_set_state_callback(context, &State::onState, this);
        // A connect that fails at once leaves context null, so withContext hands the work null.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            forget();
    }

    void forget() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Hands the waiting work the connection, or null; work may hand in more.
    void answer(pa_context* ready) {
        // Swapping the list out lets work hand in more work without disturbing this iteration.
        for (std::function<void(pa_context*)>& work : std::exchange(waiting, {}))
            work(ready);
    }

    static void onState(pa_context* context, void* user) {
        auto* state = static_cast<State*>(user);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            state->answer(context);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            state->answer(nullptr);
            break;
        default:
            break;
        }
    }
};

// If the loop cannot start it is null. Each withContext then runs its work with null at once, and
// Lock does nothing.
PulseConnection::PulseConnection() : m_state(std::make_unique<State>()) {
    m_state->loop = pa_threaded_mainloop_new();
    if (!m_state->loop)
        return;
    pa_threaded_mainloop_set_name(m_state->loop, "sound server");
    m_state->properties = pa_proplist_new();
    pa_proplist_sets(m_state->properties, PA_PROP_APPLICATION_NAME, "Quorvane");
    if (pa_threaded_mainloop_start(m_state->loop) < 0) {
        pa_threaded_mainloop_free(m_state->loop);
        m_state->loop = nullptr;
    }
}

PulseConnection::~PulseConnection() {
    if (!m_state->loop) {
        if (m_state->properties)
            pa_proplist_free(m_state->properties);
        return;
    }
    {
        const Lock locked(*this);
        // Pending work is told there is no connection before the context is dropped.
        m_state->answer(nullptr);
        m_state->forget();
    }
    // Stopping comes after the lock's scope ends, because libpulse requires that the loop's lock
    // not be held when the loop is stopped.
    pa_threaded_mainloop_stop(m_state->loop);
    pa_threaded_mainloop_free(m_state->loop);
    pa_proplist_free(m_state->properties);
}

void PulseConnection::withContext(std::function<void(pa_context*)> work) {
    if (!m_state->loop) {
        work(nullptr);
        return;
    }
    const Lock locked(*this);
    if (!m_state->usable())
        m_state->connect();
    // A connection that could not even be started gives the work null at once.
    if (!m_state->context) {
        work(nullptr);
        return;
    }
    // A context still connecting queues the work until onState answers it.
    if (pa_context_get_state(m_state->context) == PA_CONTEXT_READY)
        work(m_state->context);
    else
        m_state->waiting.push_back(std::move(work));
}

void PulseConnection::prepare() {
    // Empty work that starts connecting early, so a later capture may find the context ready.
    withContext([](pa_context*) {});
}

PulseConnection::Lock::Lock(PulseConnection& connection) : m_loop(connection.m_state->loop) {
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock() {
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}
