/*
 * Writes a stall log for the GUI thread. A precise 1 ms timer compares each tick with the previous
 * one, and gaps of kReported ms or more are appended with their end time, length and CPU. The
 * sampler is given every tick and writes to the same descriptor.
 */
#include "app/StallWatch.h"

#include "app/StallWatchSampler.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kTick{1};

qint64 monotonicMs() {
    QElapsedTimer clock;
    clock.start();
    // A started clock's reference time is the monotonic clock's current reading in milliseconds.
    return clock.msecsSinceReference();
}

} // namespace

// Appends only: the sampler's thread writes to the same file.
StallWatch::StallWatch(const QString& path)
    : m_file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600)) {
    // If the file cannot be opened, no sampler or timer is made, and every later write is dropped.
    if (m_file.get() < 0)
        return;
    m_lastTick = monotonicMs();
    write("start " + QByteArray::number(m_lastTick) + '\n');
    m_sampler = std::make_unique<StallWatchSampler>(m_file.get());
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &StallWatch::tick);
    m_ticker.start(kTick);
}

StallWatch::~StallWatch() = default;

void StallWatch::tick() {
    const qint64 at = monotonicMs();
    m_sampler->ticked(at);
    // For ticks at 1000 and 1007 the gap is 7, which is at least 5, so the line "1007 7 <cpu>" is
    // written.
    const qint64 gap = at - m_lastTick;
    m_lastTick = at;
    if (gap >= kReported.count())
        write(QByteArray::number(at) + ' ' + QByteArray::number(gap) + ' ' + QByteArray::number(sched_getcpu()) + '\n');
}

void StallWatch::mark(const char* what) { write(QByteArray(what) + ' ' + QByteArray::number(monotonicMs()) + '\n'); }

void StallWatch::write(const QByteArray& line) {
    if (m_file.get() < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(m_file.get(), line.constData(), size_t(line.size()));
}
