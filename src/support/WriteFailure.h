#pragma once

#include <QString>

// Why a file could not be written, in the terms the user is told: the disk is
// full, the folder is read-only, the program may not write there, or another
// error the system names.
struct WriteFailure {
    enum class Reason { DiskFull, ReadOnly, NotAllowed, Other };

    Reason reason = Reason::Other;
    // The system's error number; 0 when the file came out shorter than what
    // was written and no call said why.
    int error = 0;
    // The file the failing call was about (the staged copy, the file or its folder).
    QString path;

    // The failure that the error number `error` of a call about `path` stands for.
    static WriteFailure of(int error, const QString& path);
    // The system's words for the error, e.g. "No space left on device".
    QString systemText() const;
    // "<path>: <system's words>", for the log.
    QString describe() const;
};
