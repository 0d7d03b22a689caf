#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small real file system that a test fills up: a tmpfs mounted over a
// folder in a mount namespace of the calling thread's own, so the mount is
// seen by this thread and by the threads and processes it starts from then
// on, and by nothing else on the machine. Unmounted when it goes. Mounting
// needs root, which CI has; `failure()` says why the file system is not there.
class FullFileSystem {
public:
    static constexpr qint64 kPage = 4096;

    // `size` bytes of tmpfs at `folder`, which is made if missing.
    explicit FullFileSystem(const QString& folder, qint64 size = 64 * kPage) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_failure = QStringLiteral("mounting a small file system needs root");
            return;
        }
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
        if (::unshare(CLONE_NEWNS) != 0)
            m_failure = QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            m_failure = QStringLiteral("making the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
        else if (::mount("tmpfs", name(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            m_failure = QStringLiteral("mounting tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~FullFileSystem() {
        if (m_mounted)
            ::umount2(name(m_folder).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // Empty when the file system is mounted.
    QString failure() const { return m_failure; }
    // The file that takes up the room.
    QString filler() const { return m_folder + QStringLiteral("/filler"); }

    // Fills the file system until `bytes` are left free (tmpfs counts whole
    // pages); false when it could not.
    bool leaveFree(qint64 bytes) {
        makeRoom();
        const int descriptor = ::open(name(filler()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return false;
        const QByteArray block(16 * kPage, '\0');
        qint64 written = 0;
        for (ssize_t n = 0; (n = ::write(descriptor, block.constData(), size_t(block.size()))) > 0;)
            written += n;
        const bool full = errno == ENOSPC;
        const bool freed = ::ftruncate(descriptor, std::max<qint64>(0, written - bytes)) == 0;
        ::close(descriptor);
        return full && freed && freeBytes() == bytes;
    }
    // Takes the filler away.
    void makeRoom() { QFile::remove(filler()); }
    // Remounts the file system read-only or writable again.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, name(m_folder).constData(), nullptr, flags, nullptr) == 0;
    }
    qint64 freeBytes() const {
        struct statvfs space {};
        return ::statvfs(name(m_folder).constData(), &space) == 0 ? qint64(space.f_bavail) * qint64(space.f_frsize)
                                                                  : -1;
    }

private:
    static QByteArray name(const QString& path) { return QFile::encodeName(path); }

    QString m_folder;
    QString m_failure;
    bool m_mounted = false;
};
