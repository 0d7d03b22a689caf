#pragma once

#include <QString>

// Why a file that is there could not be read, in the terms the user is told:
// the program may not read it, something other than a file stands in its
// place, or another error the system names (no descriptors left, a failing
// device).
struct ReadFailure {
    enum class Reason { NotAllowed, NotAFile, Other };

    Reason reason = Reason::Other;
    // The system's error number; 0 when the path names no plain file.
    int error = 0;
    // The file that could not be read.
    QString path;

    // The failure that the error number `error` of a call about `path` stands for.
    static ReadFailure of(int error, const QString& path);
    // What stands at `path` is not a plain file (a folder, a device, a pipe).
    static ReadFailure notAFile(const QString& path);
    // The system's words for the error, e.g. "Permission denied".
    QString systemText() const;
    // "<path>: <system's words>", for the log.
    QString describe() const;
};
