#pragma once

#include "support/ReadFailure.h"
#include "support/WriteFailure.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// What the program could not keep of the user's data, in words for the user:
// data a write could not save (the disk is full, the folder is read-only, …),
// files that did not decode and were set aside, and files that are there but
// could not be read, which are left alone while the program runs on what it
// holds in memory. The file writers far
// below the windows report here from any thread through the static
// functions, which reach the newest instance alive (the running program's
// root makes one before every store and ends it after them; without one, a
// report only reaches the log). Each cause is told once through `told`: data
// that keeps failing for the same reason is told again only after a write of
// it succeeded. Signals come on the instance's thread, in a turn of their own.
class DataProblems : public QObject {
    Q_OBJECT
public:
    struct Problem {
        enum class Kind { NotSaved, SetAside, NotRead };

        Kind kind = Kind::NotSaved;
        // What the data is to the user, e.g. "dictation history".
        QString data;
        // Why a write could not save it (NotSaved).
        WriteFailure::Reason saveReason = WriteFailure::Reason::Other;
        // Why its file could not be read (NotRead).
        ReadFailure::Reason readReason = ReadFailure::Reason::Other;
        // Where a file set aside was kept, or the file that could not be read.
        QString path;
        // The system's words for an error of another reason.
        QString detail;

        // What happened, in a sentence for the user.
        QString sentence() const;
        bool operator==(const Problem&) const = default;
    };

    explicit DataProblems(QObject* parent = nullptr);
    ~DataProblems() override;

    // What is wrong now, in the order it was found: data whose last write
    // failed, and every file set aside or not read since the start.
    QList<Problem> current() const;

    // A write of `data` failed; told unless the same reason was told for it
    // since its last successful write.
    static void notSaved(const QString& data, const WriteFailure& failure);
    // A write of `data` succeeded: its failures are over and may be told again.
    static void saved(const QString& data);
    // The file of `data` could not be decoded and was kept as `keptAs`.
    static void setAside(const QString& data, const QString& keptAs);
    // The file of `data` is there but could not be read; it is left alone.
    // Told once per data.
    static void notRead(const QString& data, const ReadFailure& failure);

signals:
    // A problem not told before, in plain words.
    void told(const QString& sentence);
    // `current()` changed.
    void changed();

private:
    static DataProblems* running();
    void add(const Problem& problem);
    void clear(const QString& data);
    // Emits `told` (when `sentence` is not empty) and `changed` in a turn of their own.
    void announce(const QString& sentence);

    DataProblems* m_previous;
    mutable QMutex m_mutex;
    QList<Problem> m_problems;
};
