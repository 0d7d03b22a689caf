#include "support/StagedCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kStagedSuffix = ".quorvane-save";
// The letters and digits that make a copy's name its own.
constexpr int kOwnNameLength = 12;
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names taken by other copies in a row before the write gives up: with 62^12
// names, only a folder that is not what it seems gets there.
constexpr int kNameTries = 16;
// Earlier versions wrote the staged copy through a QSaveFile, whose temporary
// file was "<staged name>.XXXXXX" (six ASCII letters) where the file system
// allowed no unnamed one.
constexpr int kSaveFileSuffixLength = 6;

// ".history.json.quorvane-save", the start of every staged copy's name.
QString stagedStem(const QString& target) {
    return QLatin1Char('.') + QFileInfo(target).fileName() + QLatin1String(kStagedSuffix);
}

QString ownSuffix() {
    QString suffix(QLatin1Char('-'));
    for (int i = 0; i < kOwnNameLength; ++i)
        suffix += QLatin1Char(kNameLetters[QRandomGenerator::system()->bounded(int(sizeof(kNameLetters)) - 1)]);
    return suffix;
}

// Opens a leftover at `name` to look at its lock, for reading or, where its
// rights allow only that, for writing; never through a link, never waiting
// for a writer at the other end of a pipe.
int openLeftover(const QByteArray& name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = ::open(name.constData(), O_RDONLY | kFlags);
    if (descriptor >= 0 || errno != EACCES)
        return descriptor;
    return ::open(name.constData(), O_WRONLY | kFlags);
}

// Removes the leftover at `name` when no writer holds it; whether it went.
bool removeLeftover(const QByteArray& name) {
    const FileDescriptor leftover(openLeftover(name));
    if (leftover.get() < 0) {
        // A link is never a writer's copy: the link goes, not what it names.
        return errno == ELOOP && ::unlink(name.constData()) == 0;
    }
    struct stat held {};
    if (::fstat(leftover.get(), &held) != 0 || !S_ISREG(held.st_mode))
        return false;
    // A writer still at work holds the lock until its copy has taken the
    // file's place or been taken away.
    if (::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // The name still names the copy whose lock this is (the writer may have
    // renamed it over the file and let go in the meantime).
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return false;
    return ::unlink(name.constData()) == 0;
}

} // namespace

StagedCopy::StagedCopy(QString path, FileDescriptor file, FileDescriptor lock)
    : m_path(std::move(path)), m_name(QFile::encodeName(m_path)), m_file(std::move(file)), m_lock(std::move(lock)) {}

std::variant<StagedCopy, int> StagedCopy::make(const QString& target, mode_t mode) {
    const QString stem = QFileInfo(target).absoluteDir().filePath(stagedStem(target));
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString path = stem + ownSuffix();
        const QByteArray name = QFile::encodeName(path);
        // O_EXCL: a name that exists, a link among them, is not written through.
        FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const auto failed = [&name] {
            const int error = errno;
            ::unlink(name.constData());
            return error;
        };
        // A file system without locks still writes; its leftovers stay.
        const bool locked = ::flock(file.get(), LOCK_EX) == 0;
        struct stat made {};
        if (::fstat(file.get(), &made) != 0)
            return failed();
        // A sweep took the copy between its making and its lock: another name.
        if (locked && made.st_nlink == 0)
            continue;
        FileDescriptor lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (lock.get() < 0)
            return failed();
        return StagedCopy(path, std::move(file), std::move(lock));
    }
    return EEXIST;
}

void StagedCopy::remove() {
    if (m_file.get() >= 0)
        (void)m_file.close();
    ::unlink(m_name.constData());
}

int StagedCopy::sweep(const QString& target) {
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    const QString stem = stagedStem(target);
    const QRegularExpression leftover(
        QLatin1Char('^') + QRegularExpression::escape(stem)
        + QStringLiteral("(-[A-Za-z0-9]{%1}|\\.[A-Za-z]{%2})?$").arg(kOwnNameLength).arg(kSaveFileSuffixLength));
    int swept = 0;
    const QStringList names = folder.entryList({stem + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!leftover.match(name).hasMatch())
            continue;
        if (removeLeftover(QFile::encodeName(folder.filePath(name))))
            ++swept;
    }
    return swept;
}
