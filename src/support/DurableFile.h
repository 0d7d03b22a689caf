#pragma once

#include "support/WriteFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The one way the program replaces a file it keeps: the new contents are
// proved to be on the disk before they take the file's place, so that a full
// disk, a read-only folder or a failing device leaves the old file exactly as
// it was. The contents are staged beside the file in a copy of the write's
// own (support/StagedCopy: made afresh, never through a link, locked while
// the write lasts), so two programs writing one file never tear it; every
// write is checked, the staged copy is flushed to the device and closed, its size
// checked against the contents, and only then renamed over the file; the
// folder is flushed after the rename. A file kept as a symbolic link keeps
// its link: the file it names is replaced. The new file keeps the owner's
// rights of the one it replaces (an executable script stays executable) and
// nobody else gets any; a new file is 0600, in a folder made 0700
// (support/PrivateFiles). Any thread; writes of one file from several threads
// or programs each go whole, the last rename winning.
namespace DurableFile {

// Removes what writes of `path` left beside the file it names (a link at
// `path` is followed) when they were killed before their end; the copies of
// writes still under way stay. Answers how many went.
int sweepLeftovers(const QString& path);

// Replaces the file at `path` with `contents`. Nothing when the file holds
// them; otherwise why not, with the old file untouched and no staged copy left.
std::optional<WriteFailure> write(const QString& path, const QByteArray& contents);

} // namespace DurableFile
