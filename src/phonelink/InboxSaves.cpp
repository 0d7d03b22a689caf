/*
 * Schedules writes of the phone inbox on a single-shot timer and runs each on the worker pool, one
 * at a time. change numbers every change and plans a due time. start snapshots the notes,
 * remembers the change number it covers and hands encoding and writing to the pool. ended, reached
 * through the continuation or through awaitWrite, records what the file holds, plans retries for
 * failed edits and rearms any due time set meanwhile. A write counter lets a write that finish
 * ended early ignore its later continuation.
 */
#include "phonelink/InboxSaves.h"

#include "support/StoreFile.h"
#include "support/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace {

// How often the quit looks whether the write under way has ended.
constexpr std::chrono::milliseconds kFinishPoll{5};

} // namespace

InboxSaves::InboxSaves(StoreFile& file, std::function<QList<PhoneNote>()> notes, QObject* parent)
    : QObject(parent), m_file(file), m_notes(std::move(notes)) {
    m_file.setFailedWrites(StoreFile::FailedWrites::LeftToTheOwner);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InboxSaves::start);
}

InboxSaves::~InboxSaves() { finish(); }

quint64 InboxSaves::change(Change change) {
    ++m_last;
    const Clock::time_point now = Clock::now();
    switch (change) {
    case Change::Arrival:
        planFor(now);
        break;
    case Change::Removal:
        m_lastEdit = m_last;
        planFor(now);
        break;
    case Change::Rewrite:
        m_lastEdit = m_last;
        // A rewrite that comes 300 ms after the last write began is due 700 ms later.
        planFor(std::max(now, m_lastStart + kRewriteSpacing));
        break;
    }
    return m_last;
}

void InboxSaves::flush() {
    if (editsWaiting())
        planFor(Clock::now());
}

// Only removals and rewrites move m_lastEdit, so arrivals alone never count as waiting.
bool InboxSaves::editsWaiting() const { return m_lastEdit > std::max(m_inFile, m_busy ? m_writing : 0); }

void InboxSaves::planFor(Clock::time_point due) {
    if (!m_due || due < *m_due)
        m_due = due;
    // A write under way plans the next when it ends.
    if (m_busy)
        return;
    const Clock::duration left = std::max(Clock::duration::zero(), *m_due - Clock::now());
    // Rounded up so the timer never fires before the due time; a due time already past fires on
    // the next pass of the event loop.
    m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(left));
}

void InboxSaves::start() {
    if (m_busy || !m_due)
        return;
    m_due.reset();
    m_busy = true;
    m_writing = m_last;
    m_lastStart = Clock::now();
    const quint64 write = ++m_writes;
    const quint64 through = m_last;
    // The notes are shared, not copied: the GUI thread's later changes detach from them.
    m_running = WorkerPool::run([this, notes = m_notes()] { return m_file.write(m_entries.file(notes)); });
    m_running.then(this, [this, write, through](bool saved) {
        if (write == m_writes)
            ended(through, saved);
    });
}

void InboxSaves::ended(quint64 through, bool saved) {
    m_busy = false;
    if (saved) {
        m_inFile = through;
        m_retry = kFirstRetry;
    } else if (editsWaiting()) {
        planFor(Clock::now() + m_retry);
        // Retries wait 1, 2, 4 … 64 s, then stay at 64 s until a write succeeds.
        m_retry = std::min(m_retry * 2, kLongestRetry);
    }
    if (m_due)
        planFor(*m_due);
    emit written(through, saved);
}

bool InboxSaves::awaitWrite(Clock::time_point deadline) {
    if (!m_busy)
        return true;
    while (!m_running.isFinished()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kFinishPoll);
    }
    // Its continuation, still to come, counts for nothing now.
    ++m_writes;
    ended(m_writing, m_running.result());
    return true;
}

bool InboxSaves::finish(Clock::time_point deadline) {
    if (!awaitWrite(deadline))
        return false;
    m_timer.stop();
    if (!m_due && !editsWaiting())
        return true;
    // Due now, so start does not return early.
    m_due = Clock::now();
    start();
    const bool ended = awaitWrite(deadline);
    // A failed write plans its retry; the program is quitting.
    m_timer.stop();
    return ended;
}
