#include "support/DurableFile.h"

#include "support/FileDescriptor.h"
#include "support/PrivateFiles.h"
#include "support/StagedCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kOwnerModes = 0700;

// The file a write replaces: a file kept as a symbolic link keeps its link.
QString replaced(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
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

int sweepLeftovers(const QString& path) { return StagedCopy::sweep(replaced(path)); }

std::optional<WriteFailure> write(const QString& path, const QByteArray& contents) {
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    const QString target = replaced(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    const mode_t mode = ::stat(targetName.constData(), &existing) == 0 ? existing.st_mode & kOwnerModes : kNewFileMode;

    std::variant<StagedCopy, int> made = StagedCopy::make(target, mode);
    if (const int* error = std::get_if<int>(&made))
        return WriteFailure::of(*error, QFileInfo(target).absolutePath());
    StagedCopy& staged = std::get<StagedCopy>(made);
    // Takes the staged copy away; the file it would have replaced is untouched.
    const auto abandon = [&staged](int error, const QString& about) {
        staged.remove();
        return WriteFailure::of(error, about);
    };
    const int file = staged.descriptor();
    // The umask may have taken owner rights the replaced file had.
    if (::fchmod(file, mode) != 0)
        return abandon(errno, staged.path());
    if (!writeAll(file, contents))
        return abandon(errno, staged.path());
    // Some file systems take the bytes and fail only when they reach the device.
    if (::fsync(file) != 0)
        return abandon(errno, staged.path());
    struct stat written {};
    if (::fstat(file, &written) != 0)
        return abandon(errno, staged.path());
    if (written.st_size != contents.size())
        return abandon(0, staged.path());
    if (!staged.close())
        return abandon(errno, staged.path());
    // A rename over the file is atomic: a reader sees the old contents or the new.
    if (::rename(staged.name().constData(), targetName.constData()) != 0)
        return abandon(errno, target);
    flushFolder(QFileInfo(target).absolutePath());
    return std::nullopt;
}

} // namespace DurableFile
