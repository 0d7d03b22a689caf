#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <array>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

// Counts how often a file is replaced by another renamed over it, as every
// write of a store ends: the kernel's notices about its folder (inotify), read
// when asked. Counts what the disk saw, whichever thread wrote. The kernel
// merges a notice into the one before it when they are alike and unread, so
// the copies made in the folder are watched too: between two renames there is
// always a copy made.
class FileReplacements {
public:
    explicit FileReplacements(const QString& path) : m_name(QFile::encodeName(QFileInfo(path).fileName())) {
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch >= 0)
            ::inotify_add_watch(m_watch, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                IN_CREATE | IN_MOVED_TO);
    }
    ~FileReplacements() {
        if (m_watch >= 0)
            ::close(m_watch);
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    bool isWatching() const { return m_watch >= 0; }

    // The replacements since the watch began.
    int count() {
        alignas(inotify_event) std::array<char, 64 * 1024> buffer;
        for (ssize_t got; (got = ::read(m_watch, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::strcmp(event->name, m_name.constData()) == 0)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_watch = -1;
    int m_count = 0;
};
