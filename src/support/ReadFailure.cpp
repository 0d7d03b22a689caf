/*
 * Turns a system error number into one of the three reasons the user is told, and gives the
 * failure's text for the log.
 */
#include "support/ReadFailure.h"

#include <QtGlobal>

#include <cerrno>

ReadFailure ReadFailure::of(int error, const QString& path) {
    Reason reason = Reason::Other;
    switch (error) {
    case EACCES:
    case EPERM:
        reason = Reason::NotAllowed;
        break;
    case EISDIR:
        reason = Reason::NotAFile;
        break;
    default:
        break;
    }
    return ReadFailure{reason, error, path};
}

ReadFailure ReadFailure::notAFile(const QString& path) { return ReadFailure{Reason::NotAFile, 0, path}; }

// An error of 0 is what notAFile stores, since no system call failed for it.
QString ReadFailure::systemText() const {
    if (error == 0)
        return QStringLiteral("not a plain file");
    // Qt's reading of the error text is safe on any thread.
    return qt_error_string(error);
}

QString ReadFailure::describe() const { return path + QStringLiteral(": ") + systemText(); }
