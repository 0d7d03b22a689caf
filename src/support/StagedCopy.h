#pragma once

#include "support/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <variant>

#include <sys/types.h>

// The new file one write of a kept file is staged in before it takes the
// file's place: ".<name>.quorvane-save-<twelve letters and digits>" beside
// it, a name of this write's own, made exclusively (never through a link,
// never over what another writer staged) and locked (flock) from its making
// until the copy ends, so that two programs writing one file never write
// into each other's copy, and a sweep can tell the copy of a writer that is
// gone (its lock is free) from one still being written. The lock outlives
// the writing descriptor: it holds through the rename, until the copy ends.
// Any thread; owned by the one write.
class StagedCopy {
public:
    // A new staged copy beside `target` (the file itself, not a link to it)
    // with the rights `mode`; the error number of the call that failed.
    static std::variant<StagedCopy, int> make(const QString& target, mode_t mode);

    StagedCopy(StagedCopy&&) noexcept = default;
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;
    StagedCopy& operator=(StagedCopy&&) = delete;

    QString path() const { return m_path; }
    QByteArray name() const { return m_name; }
    // The descriptor the contents are written through; below 0 once closed.
    int descriptor() const { return m_file.get(); }
    // Closes the writing descriptor, keeping the lock; whether the data
    // reached the file system.
    bool close() { return m_file.close(); }
    // Takes the copy away (a write that did not finish).
    void remove();

    // Removes what writers of `target` that are gone left beside it: copies
    // staged under the names above whose lock is free, and the copies earlier
    // versions staged without one (".<name>.quorvane-save" and its
    // temporary ".<name>.quorvane-save.<six letters>"). Other files, whatever
    // their names, are never touched. Answers how many went.
    static int sweep(const QString& target);

private:
    StagedCopy(QString path, FileDescriptor file, FileDescriptor lock);

    QString m_path;
    QByteArray m_name;
    FileDescriptor m_file;
    // The same open file as `m_file`: the lock is held until both are closed.
    FileDescriptor m_lock;
};
