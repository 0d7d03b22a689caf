/*
 * Creates the program's folders and files so that only their owner may use them. makeFolder builds
 * missing folders with mode 0700 and narrows each folder lying within the base folders. open does
 * the same for a file's folder, creates the file owner-only, and narrows an existing wider file.
 */
#include "support/PrivateFiles.h"

#include "support/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr mode_t kFolderMode = 0700;

// Whether `path` lies inside one of the program's base folders, below it.
bool insideBaseFolders(const QString& path) {
    for (const QString& base : {Paths::applicationSupport(), Paths::config(), Paths::logs()}) {
        // A base folder itself does not match, only paths below it, so narrowing in makeFolder
        // stops short of the base folders.
        if (path.startsWith(base + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool narrowedPermissions(QFileDevice& file) {
    const QFileDevice::Permissions now = file.permissions();
    return (now & ~PrivateFiles::kOwnerBits) == 0 || file.setPermissions(now & PrivateFiles::kOwnerBits);
}

} // namespace

namespace PrivateFiles {

bool narrow(const QString& path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    // A link is left as it is and its target untouched; a mode without group or other bits needs
    // nothing.
    if (S_ISLNK(info.st_mode) || (info.st_mode & 077) == 0)
        return true;
    // 07700 keeps the owner bits and the setuid, setgid and sticky bits: 0755 becomes 0700.
    return ::chmod(name.constData(), info.st_mode & 07700) == 0;
}

bool makeFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString at = path; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& each : missing) {
        // mkdir with the final mode: there is no moment when others could enter.
        if (::mkdir(QFile::encodeName(each).constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    for (QString at = path; insideBaseFolders(at); at = QFileInfo(at).absolutePath())
        narrow(at);
    return QFileInfo(path).isDir();
}

bool open(QFile& file, QIODevice::OpenMode mode) {
    makeFolder(QFileInfo(file.fileName()).absolutePath());
    if (!file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    narrowedPermissions(file);
    return true;
}

} // namespace PrivateFiles
