#include "support/DurableFile.h"

#include "support/FileDescriptor.h"
#include "support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kStagedSuffix = ".quorvane-save";
constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kOwnerModes = 0700;

// The file a write replaces: a file kept as a symbolic link keeps its link.
QString replaced(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

// Makes the staged copy new, so nothing found at its name (another account's
// link, a copy a killed write left) is written through; such a leftover is
// removed once.
int openStaged(const QByteArray& staged, mode_t mode) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    const int descriptor = ::open(staged.constData(), kFlags, mode);
    if (descriptor >= 0 || errno != EEXIST || ::unlink(staged.constData()) != 0)
        return descriptor;
    return ::open(staged.constData(), kFlags, mode);
}

// Writes every byte of `contents`, going on after a short write or a signal;
// false with errno set at the first write that fails.
bool writeAll(int descriptor, const QByteArray& contents) {
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(descriptor, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            return false;
        }
        done += n;
    }
    return true;
}

// Flushes the folder's record of the rename. The new contents are in place
// either way, so a folder that cannot be flushed (some file systems do not
// support it) is only logged.
void flushFolder(const QString& folder) {
    FileDescriptor descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0 && ::fsync(descriptor.get()) == 0)
        return;
    if (errno != EINVAL)
        qWarning("Could not flush the folder %s: %s", qPrintable(folder),
                 qPrintable(WriteFailure::of(errno, folder).systemText()));
}

} // namespace

namespace DurableFile {

QString stagedPath(const QString& path) {
    const QFileInfo info(replaced(path));
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String(kStagedSuffix));
}

std::optional<WriteFailure> write(const QString& path, const QByteArray& contents) {
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    const QString target = replaced(path);
    const QString staged = stagedPath(path);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray stagedName = QFile::encodeName(staged);
    struct stat existing {};
    const mode_t mode = ::stat(targetName.constData(), &existing) == 0 ? existing.st_mode & kOwnerModes : kNewFileMode;

    FileDescriptor file(openStaged(stagedName, mode));
    if (file.get() < 0)
        return WriteFailure::of(errno, staged);
    // Takes the staged copy away; the file it would have replaced is untouched.
    const auto abandon = [&](int error, const QString& about) {
        if (file.get() >= 0)
            (void)file.close();
        ::unlink(stagedName.constData());
        return WriteFailure::of(error, about);
    };
    // The umask may have taken owner rights the replaced file had.
    if (::fchmod(file.get(), mode) != 0)
        return abandon(errno, staged);
    if (!writeAll(file.get(), contents))
        return abandon(errno, staged);
    // Some file systems take the bytes and fail only when they reach the device.
    if (::fsync(file.get()) != 0)
        return abandon(errno, staged);
    struct stat written {};
    if (::fstat(file.get(), &written) != 0)
        return abandon(errno, staged);
    if (written.st_size != contents.size())
        return abandon(0, staged);
    if (!file.close())
        return abandon(errno, staged);
    // A rename over the file is atomic: a reader sees the old contents or the new.
    if (::rename(stagedName.constData(), targetName.constData()) != 0)
        return abandon(errno, target);
    flushFolder(QFileInfo(target).absolutePath());
    return std::nullopt;
}

} // namespace DurableFile
