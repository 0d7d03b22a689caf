#pragma once

#include "support/WriteFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The one way the program replaces a file it keeps: the new contents are
// proved to be on the disk before they take the file's place, so that a full
// disk, a read-only folder or a failing device leaves the old file exactly as
// it was. The contents are staged beside the file in ".<name>.quorvane-save"
// (made afresh, never through what is found at that name), every write is
// checked, the staged copy is flushed to the device and closed, its size
// checked against the contents, and only then renamed over the file; the
// folder is flushed after the rename. A file kept as a symbolic link keeps
// its link: the file it names is replaced. The new file keeps the owner's
// rights of the one it replaces (an executable script stays executable) and
// nobody else gets any; a new file is 0600, in a folder made 0700
// (support/PrivateFiles). Any thread; one write of a given file at a time.
namespace DurableFile {

// The staged copy a write of `path` goes through, beside the file it replaces
// (the one a link at `path` names).
QString stagedPath(const QString& path);

// Replaces the file at `path` with `contents`. Nothing when the file holds
// them; otherwise why not, with the old file untouched and no staged copy left.
std::optional<WriteFailure> write(const QString& path, const QByteArray& contents);

} // namespace DurableFile
