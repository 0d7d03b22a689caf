#pragma once

#include "MachinePauses.h"

#include <QTimer>

#include <algorithm>
#include <vector>

#include <sched.h>

// The longest stall of the GUI thread while it is watched: the longest gap
// between the ticks of a 1 ms timer on that thread, as seen and as the
// program's own, less the time the machine took away the processor the gap
// ended on (MachinePauses). Gaps shorter than kNotedMs are not noted. The
// watch ticks only while the event loop turns. GUI thread.
class GuiStallWatch {
public:
    static constexpr qint64 kNotedMs = 5;

    struct Stall {
        qint64 seen = 0;
        qint64 own = 0;
    };

    // `pauses` must outlive the watch.
    explicit GuiStallWatch(const MachinePauses& pauses) : m_pauses(pauses) {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }

    // Starts a new watch, forgetting the gaps of the last one.
    void start() {
        m_gaps.clear();
        m_lastTick = MachinePauses::nowMs();
        m_ticker.start(1);
    }
    // Ends the watch, counting the time since the last tick as a gap.
    void stop() {
        tick();
        m_ticker.stop();
    }

    Stall longest() const {
        Stall worst;
        for (const Gap& gap : m_gaps) {
            worst.seen = std::max(worst.seen, gap.end - gap.start);
            worst.own = std::max(worst.own, gap.end - gap.start - m_pauses.within(gap.processor, gap.start, gap.end));
        }
        return worst;
    }

private:
    struct Gap {
        qint64 start = 0;
        qint64 end = 0;
        int processor = -1;
    };

    void tick() {
        const qint64 now = MachinePauses::nowMs();
        if (now - m_lastTick >= kNotedMs)
            m_gaps.push_back({m_lastTick, now, sched_getcpu()});
        m_lastTick = now;
    }

    const MachinePauses& m_pauses;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    std::vector<Gap> m_gaps;
};
