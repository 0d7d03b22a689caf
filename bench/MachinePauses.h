#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

// The times the machine itself stopped running a processor: on each
// processor a thread of the benchmark program, of real-time priority so that
// no other thread keeps it waiting, sleeps a millisecond at a time and notes
// every wake that came late. A stall of the measured program on that
// processor within such a pause is the machine's (a virtual machine's host
// taking the processor away), not the program's: on a host that does so, a
// trivial program sleeping a millisecond at a time sees gaps of 20 to 150 ms
// every few seconds, on one processor or on all. Times are CLOCK_MONOTONIC
// milliseconds, the clock of the program's stall log. Any thread.
class MachinePauses {
public:
    // A wake this much later than asked counts as a pause.
    static constexpr std::chrono::milliseconds kLate{2};

    // Returns once every watch thread runs, or has found it cannot; says so
    // when one cannot.
    MachinePauses() {
        const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        std::latch settled(processors);
        for (long processor = 0; processor < processors; ++processor)
            m_processors.push_back(std::make_unique<Processor>());
        for (long processor = 0; processor < processors; ++processor)
            m_processors[size_t(processor)]->thread =
                std::thread([this, processor, &settled] { watch(int(processor), settled); });
        settled.wait();
        if (m_unwatched.load() > 0)
            qWarning(
                "the machine's pauses are not watched (no real-time priority): every stall counts as the program's");
    }
    ~MachinePauses() {
        m_stopping.store(true);
        for (const auto& processor : m_processors)
            processor->thread.join();
    }
    MachinePauses(const MachinePauses&) = delete;
    MachinePauses& operator=(const MachinePauses&) = delete;

    // The clock the pauses are noted in.
    static qint64 nowMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // How much of [from, to] processor `processor` spent paused; nothing for
    // a processor not watched.
    qint64 within(int processor, qint64 from, qint64 to) const {
        if (processor < 0 || size_t(processor) >= m_processors.size())
            return 0;
        const Processor& watched = *m_processors[size_t(processor)];
        const std::lock_guard lock(watched.mutex);
        qint64 paused = 0;
        for (const Pause& pause : watched.pauses)
            paused += std::max<qint64>(0, std::min(to, pause.end) - std::max(from, pause.start));
        return paused;
    }
    // The longest pause of any processor that ended within [from, to].
    qint64 longestIn(qint64 from, qint64 to) const {
        qint64 longest = 0;
        for (const auto& processor : m_processors) {
            const std::lock_guard lock(processor->mutex);
            for (const Pause& pause : processor->pauses)
                if (pause.end >= from && pause.end <= to)
                    longest = std::max(longest, pause.end - pause.start);
        }
        return longest;
    }

private:
    struct Pause {
        qint64 start = 0;
        qint64 end = 0;
    };
    struct Processor {
        mutable std::mutex mutex;
        std::vector<Pause> pauses;
        std::thread thread;
    };
    static constexpr std::chrono::milliseconds kSleep{1};

    // Without the privilege to run pinned at real-time priority the thread
    // ends at once: a busy processor would look paused.
    void watch(int processor, std::latch& settled) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        const sched_param realTime{sched_get_priority_min(SCHED_FIFO)};
        if (pthread_setaffinity_np(pthread_self(), sizeof only, &only) != 0
            || pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) != 0) {
            ++m_unwatched;
            settled.count_down();
            return;
        }
        settled.count_down();
        Processor& watched = *m_processors[size_t(processor)];
        qint64 last = nowMs();
        while (!m_stopping.load()) {
            std::this_thread::sleep_for(kSleep);
            const qint64 now = nowMs();
            // The sleep itself is not part of the pause.
            if (now - last > (kSleep + kLate).count()) {
                const std::lock_guard lock(watched.mutex);
                watched.pauses.push_back({last + kSleep.count(), now});
            }
            last = now;
        }
    }

    std::vector<std::unique_ptr<Processor>> m_processors;
    std::atomic<int> m_unwatched{0};
    std::atomic<bool> m_stopping{false};
};
