#pragma once

#include <algorithm>
#include <chrono>

// The bound of one quit, from the moment it is asked for (the menu's Quit, a
// signal, the X server's end) to the program's end, and the moments inside it
// by which each stage is over: the engine's servers are killed if they are
// still there, the event loop ends whatever the preparation still waits for
// and the sound server is given up on, and work left on the thread pools is
// given up on. What remains after that is for the writes of
// the settings and the stores and for the ends of the root, the platform and
// the application object. A value; any thread.
class QuitDeadline {
public:
    // The whole quit.
    static constexpr std::chrono::milliseconds kBound{3000};
    // Kept after the event loop: the pools' wait, the writes and the ends.
    static constexpr std::chrono::milliseconds kAfterLoop{1000};
    // Between the servers' kill and the loop's end: the end of a killed
    // server reaches the loop.
    static constexpr std::chrono::milliseconds kKilledServerEnds{200};
    // Kept after the pools' wait: the writes and the ends.
    static constexpr std::chrono::milliseconds kWritesAndEnds{500};
    // Kept after the writes: the ends of the root, the platform and the application.
    static constexpr std::chrono::milliseconds kEnds{250};

    // Starts the bound now.
    QuitDeadline() : m_end(std::chrono::steady_clock::now() + kBound) {}

    // How long the engine's servers are given to end by themselves.
    std::chrono::milliseconds untilServersKilled() const { return until(kAfterLoop + kKilledServerEnds); }
    // How long the event loop may go on turning for the quit's preparation.
    std::chrono::milliseconds untilLoopEnds() const { return until(kAfterLoop); }
    // How long the end waits for work on the thread pools.
    std::chrono::milliseconds untilPoolsGivenUp() const { return until(kWritesAndEnds); }
    // When the last writes of the settings and the stores are given up on.
    std::chrono::steady_clock::time_point writesGivenUp() const { return m_end - kEnds; }
    // When requests to the sound server are given up on: as the event loop
    // ends, so that the root's end, which waits for the ducking's worker,
    // does not wait for a server that hangs.
    std::chrono::steady_clock::time_point soundGivenUp() const { return m_end - kAfterLoop; }

private:
    // What is left until `reserve` before the end; none once past it.
    std::chrono::milliseconds until(std::chrono::milliseconds reserve) const {
        const auto left = m_end - reserve - std::chrono::steady_clock::now();
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left), std::chrono::milliseconds{0});
    }

    std::chrono::steady_clock::time_point m_end;
};
