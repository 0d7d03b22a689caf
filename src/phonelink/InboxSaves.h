#pragma once

#include "phonelink/NoteEntries.h"
#include "phonelink/PhoneNote.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class StoreFile;

// Keeps the phone inbox's file in step with its notes without the GUI thread
// waiting for the disk: a write encodes and writes the notes as they were when
// it began, on the program's pool, one write at a time. Changes are numbered,
// and each write tells up to which change the file holds. Notes that arrived,
// and notes removed, are written as soon as the write under way has ended;
// rewrites wait to be written with others, at most once per kRewriteSpacing.
// Arrivals that a write could not keep are the owner's to take back out;
// removals and rewrites stay to be written again, after a wait that doubles
// with every failure up to kLongestRetry; the file leaves them to these saves
// (StoreFile::FailedWrites), so contents taken back never reach it later.
// `finish` writes what is left while the caller waits (the program's quit).
// GUI thread.
class InboxSaves : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    enum class Change { Arrival, Removal, Rewrite };

    static constexpr std::chrono::milliseconds kRewriteSpacing{1000};
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLongestRetry{64'000};

    // `file` must outlive the saves; `notes` answers the notes as they are now.
    InboxSaves(StoreFile& file, std::function<QList<PhoneNote>()> notes, QObject* parent = nullptr);
    // Finishes, as `finish` does.
    ~InboxSaves() override;

    // Counts a change of the notes and plans its write; answers its number.
    quint64 change(Change change);
    // Writes the rewrites that wait (a pass has ended) once the write under way has ended.
    void flush();
    // Waits for the write under way, then writes what is left, until
    // `deadline` at most; `written` tells both. Answers false when a write
    // outlasted the deadline (a disk that stopped answering): it is still
    // under way, and nothing later was written.
    bool finish(Clock::time_point deadline = Clock::time_point::max());

signals:
    // A write ended: when `saved`, the file holds every change up to
    // `through`; when not, the file is as it was.
    void written(quint64 through, bool saved);

private:
    // Plans a write for `due`, or sooner when one is planned sooner.
    void planFor(Clock::time_point due);
    void start();
    void ended(quint64 through, bool saved);
    // Waits until `deadline` for the write under way, ending it here; false
    // when it is still under way then.
    bool awaitWrite(Clock::time_point deadline);
    // Whether removals or rewrites are neither in the file nor being written.
    bool editsWaiting() const;

    StoreFile& m_file;
    std::function<QList<PhoneNote>()> m_notes;
    // Touched only by the write under way.
    NoteEntries m_entries;
    QTimer m_timer;
    std::optional<Clock::time_point> m_due;
    Clock::time_point m_lastStart;
    std::chrono::milliseconds m_retry = kFirstRetry;
    quint64 m_last = 0;
    quint64 m_lastEdit = 0;
    quint64 m_inFile = 0;
    // The write under way and the change it writes up to; an ended write
    // whose number is not `m_writes` was finished by `finish`.
    QFuture<bool> m_running;
    quint64 m_writing = 0;
    quint64 m_writes = 0;
    bool m_busy = false;
};
