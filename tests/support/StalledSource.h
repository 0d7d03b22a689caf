#pragma once

#include "support/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest/QTest>

#include <chrono>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe in place of a file on a disk that stopped answering (a hung
// network mount, a pulled USB stick): whoever opens it to read waits there,
// and once the test holds the other end, waits for bytes that come only when
// the test sends them.
class StalledSource {
public:
    explicit StalledSource(QString path) : m_path(std::move(path)) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
    }

    bool made() const { return m_made; }
    QString path() const { return m_path; }

    // Waits, with the event loop turning, until a reader has the pipe open,
    // then holds the other end, so that the reader goes on to wait for bytes;
    // false when no reader came within `patience`.
    bool awaitReader(std::chrono::milliseconds patience) {
        const QByteArray name = QFile::encodeName(m_path);
        return QTest::qWaitFor(
            [&] {
                // Without a reader, a writer that may not wait is refused (ENXIO).
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    m_writer.emplace(fd);
                return fd >= 0;
            },
            int(patience.count()));
    }

    // Sends `bytes` and closes the pipe: the reader reads them, then its end.
    void deliver(const QByteArray& bytes) {
        if (!m_writer)
            return;
        [[maybe_unused]] const ssize_t written = ::write(m_writer->get(), bytes.constData(), size_t(bytes.size()));
        m_writer.reset();
    }

private:
    QString m_path;
    bool m_made = false;
    std::optional<FileDescriptor> m_writer;
};
