#pragma once

#include <functional>
#include <memory>

struct pa_context;
struct pa_threaded_mainloop;

// The program's own connection to the sound server (PulseAudio, or
// PipeWire's PulseAudio service) for its microphone captures and its sounds:
// a libpulse threaded loop that this object owns, and on it a connection made
// at the first need and made anew once the last one was lost (the server
// ended or restarted), so that a take after a restart records without the
// program restarting. Nothing here waits for the server: work is handed the
// connection once the server has answered. The loop's thread ends with this
// object, which must outlive every capture and player made on it; so nothing
// of the connection is left for the process's exit to end. Any thread.
class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Runs `work` with the loop locked: at once when the connection is ready,
    // on the loop's thread once the server has answered, and with null when
    // the server cannot be reached (none runs, or the connection was refused
    // or lost before it was ready). A lost connection is replaced here.
    void withContext(std::function<void(pa_context*)> work);
    // Opens the connection ahead of its first use.
    void prepare();

    // Holds the loop's lock for its scope, so that the loop's thread runs no
    // callback meanwhile. That thread holds the lock only while it handles
    // what came, never while it waits for the server, so taking it is quick.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    struct State;
    std::unique_ptr<State> m_state;
};
