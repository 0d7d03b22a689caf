#pragma once

#include "phonelink/FrameReader.h"
#include "support/PhoneClient.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The phone's side of the benchmarks that run the real program: where its
// phone link listens, how much memory it holds, and frames of the largest
// size sent as a phone sends them, timed from their last byte.
namespace ProgramPhone {

// The port the process `pid` listens on for TCP (the program's one listener,
// its phone link); 0 while it listens on none. Read from /proc: the sockets
// the process holds, and the listening ones among the system's.
inline quint16 listeningPort(qint64 pid) {
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QSet<QByteArray> sockets;
    const QStringList descriptors = QDir(proc + QStringLiteral("/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& descriptor : descriptors) {
        const QByteArray name = QFile::encodeName(QFile::symLinkTarget(proc + QStringLiteral("/fd/") + descriptor));
        if (name.contains("socket:["))
            sockets.insert(name.mid(name.indexOf('[') + 1).chopped(1));
    }
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        QFile file(proc + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            constexpr qsizetype kState = 3, kInode = 9;
            if (fields.size() <= kInode || fields[kState] != "0A" || !sockets.contains(fields[kInode]))
                continue;
            return quint16(fields[1].mid(fields[1].lastIndexOf(':') + 1).toUInt(nullptr, 16));
        }
    }
    return 0;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), as MiB; none when unreadable.
inline std::optional<double> statusMiB(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).simplified().split(' ').value(0).toDouble() / 1024.0;
    return std::nullopt;
}

// A frame of the largest size a phone may send: one note from `deviceID`
// whose text, of words, fills it.
inline QByteArray largestNoteFrame(const QString& deviceID, int number) {
    QByteArray batch = PhoneClient::batch(1, deviceID, number);
    const QByteArray placeholder = "note number " + QByteArray::number(number);
    const qsizetype room = qsizetype(FrameReader::kMaxLength) - batch.size() + placeholder.size();
    const QByteArray words = QByteArray("the quick brown fox jumps over the lazy dog ").repeated(room / 44 + 1);
    batch.replace(placeholder, words.left(room));
    return PhoneClient::frame(batch);
}

struct Sent {
    // Whether a whole receipt came, and whether the link closed the connection without one.
    bool receipt = false;
    bool closed = false;
    // From the frame's last byte to the receipt's, or to the close.
    std::chrono::nanoseconds took{0};
};

// Sends `frame` to 127.0.0.1:`port` and waits up to `timeout` for a receipt or
// the close; blocking.
inline Sent send(quint16 port, const QByteArray& frame, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{long(timeout.count() / 1000), long(timeout.count() % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Sent sent;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return sent;
    }
    for (qsizetype at = 0; at < frame.size();) {
        const ssize_t n = ::send(fd, frame.constData() + at, size_t(frame.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += n;
    }
    const auto lastByte = std::chrono::steady_clock::now();
    QByteArray received;
    const auto whole = [&received] {
        return received.size() > 4 && received.size() >= 4 + qsizetype(qFromBigEndian<quint32>(received.constData()));
    };
    char chunk[256];
    ssize_t n = 0;
    while (!whole() && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        received.append(chunk, n);
    sent.took = std::chrono::steady_clock::now() - lastByte;
    sent.receipt = whole();
    sent.closed = !sent.receipt && (n == 0 || (n < 0 && errno == ECONNRESET));
    ::close(fd);
    return sent;
}

} // namespace ProgramPhone
