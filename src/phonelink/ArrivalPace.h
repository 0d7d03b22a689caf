#pragma once

#include <QtGlobal>

#include <chrono>

// How fast a connection's bytes have come in lately: a count of its bytes that
// halves every kHalfLife, so that one whose bytes stopped, or only trickle,
// falls behind one whose frame keeps coming. A new connection starts with
// kHeadStart bytes, as if it had just sent them: it is not judged slow before
// its first bytes could arrive, and one that then sends nothing falls behind
// within seconds. Any thread; one per connection.
class ArrivalPace {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kHalfLife{1000};
    static constexpr double kHeadStart = 4096;

    explicit ArrivalPace(Clock::time_point start) : m_at(start) {}

    // Counts `bytes` that came in at `at` (not before the last call).
    void add(qsizetype bytes, Clock::time_point at);
    // The count as it stands at `at` (not before the last add): the larger,
    // the faster the bytes came lately.
    double weight(Clock::time_point at) const;

private:
    double m_bytes = kHeadStart;
    Clock::time_point m_at;
};
