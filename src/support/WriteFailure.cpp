/*
 * Turns a system error number from a failed write into one of the reasons the user is shown, and
 * gives the system's text for the error or for a short write with no error number.
 */
#include "support/WriteFailure.h"

#include <QtGlobal>

#include <cerrno>

// ENOSPC and EDQUOT both count as a full disk, and EACCES and EPERM both count as not allowed. Any
// other number, 0 included, counts as Other.
WriteFailure WriteFailure::of(int error, const QString& path) {
    Reason reason = Reason::Other;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        reason = Reason::DiskFull;
        break;
    case EROFS:
        reason = Reason::ReadOnly;
        break;
    case EACCES:
    case EPERM:
        reason = Reason::NotAllowed;
        break;
    default:
        break;
    }
    return WriteFailure{reason, error, path};
}

QString WriteFailure::systemText() const {
    if (error == 0)
        return QStringLiteral("the file came out shorter than what was written");
    // Qt's reading of the error text is safe on any thread.
    return qt_error_string(error);
}

QString WriteFailure::describe() const { return path + QStringLiteral(": ") + systemText(); }
