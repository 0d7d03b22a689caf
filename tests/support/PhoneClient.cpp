/*
 * Builds length-prefixed frames and JSON note batches, then plays one or many clients that connect
 * over loopback TCP from chosen local addresses, write bytes and collect whatever comes back.
 * `exchange` serves one connection: it opens it through `connectFrom`, sends in pieces with
 * optional pauses, may shut its write side, and reads until the peer closes or the read timeout
 * runs out. `exchangeAll` opens every connection before any sends, sends each message in one call,
 * then polls all sockets together under one deadline. `send` and `sendAll` run these on Qt's
 * global thread pool and hand back futures. `Outcome::receipt` reads the collected bytes back as a
 * single frame.
 */
#include "support/PhoneClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <QtConcurrent>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace PhoneClient {

// Succeeds only when the whole buffer is one frame: a 4-byte big-endian length followed by exactly
// that many bytes holding a JSON object; a short header, trailing bytes or a non-object payload
// all give nullopt.
std::optional<QJsonObject> Outcome::receipt() const {
    if (received.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    if (qsizetype(length) != received.size() - 4)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(received.mid(4));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The header normally announces the payload's size, so a 5-byte payload becomes 9 bytes announcing
// 5; a given `length` is written instead while the payload stays whole, so a frame can claim more
// or fewer bytes than follow.
QByteArray frame(const QByteArray& payload, std::optional<quint32> length) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(length.value_or(quint32(payload.size())), out.data());
    return out + payload;
}

// Note i is numbered firstNumber + i in its text and captured that many seconds after `base`, so
// with firstNumber 10 the second note reads "note number 11", 11 s after base; ids are fresh
// random UUIDs; count 0 gives an empty array.
QByteArray batch(int count, const std::optional<QString>& deviceID, int firstNumber) {
    QJsonArray notes;
    const QDateTime base(QDate(2026, 5, 1), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        QJsonObject note;
        note.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        note.insert(QStringLiteral("text"), QStringLiteral("note number %1").arg(firstNumber + i));
        note.insert(QStringLiteral("captured"),
                    base.addSecs(firstNumber + i).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        note.insert(QStringLiteral("seconds"), 1.5);
        note.insert(QStringLiteral("device"), QStringLiteral("Test Phone"));
        if (deviceID)
            note.insert(QStringLiteral("deviceID"), *deviceID);
        notes.append(note);
    }
    return QJsonDocument(notes).toJson(QJsonDocument::Compact);
}

Outcome exchange(quint16 port, const QByteArray& bytes, const Options& options) {
    Outcome outcome;
    const int fd = connectFrom(port, options.from);
    if (fd < 0)
        return outcome;
    outcome.connected = true;
    // A pieceSize of 0 or less means one piece of the whole buffer; `send` may still take less,
    // and the loop goes on from where it stopped.
    const qsizetype piece = options.pieceSize > 0 ? options.pieceSize : bytes.size();
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(std::min(piece, bytes.size() - sent)), MSG_NOSIGNAL);
        // A failed or empty send stops sending, but reading still follows, so a reply from a link
        // that dropped the connection early is still caught.
        if (n <= 0)
            break;
        sent += n;
        // The pause falls only between pieces, never after the last one.
        if (options.pause.count() > 0 && sent < bytes.size())
            QThread::msleep(quint64(options.pause.count()));
    }
    if (options.halfClose)
        ::shutdown(fd, SHUT_WR);
    // One deadline covers the whole read; each poll waits only for what is left, and reaching it
    // ends the loop with `closed` still false.
    const auto deadline = std::chrono::steady_clock::now() + options.readTimeout;
    char chunk[4096];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // recv returning 0 is end of stream and below 0 a reset or error; both count as the link
        // closing.
        if (n <= 0) {
            outcome.closed = true;
            break;
        }
        outcome.received.append(chunk, n);
    }
    ::close(fd);
    return outcome;
}

// The local address's port stays 0 from value-initialisation, so the kernel picks the outgoing
// port; `from` is in host order, as htonl expects.
int connectFrom(quint16 port, quint32 from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
        && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

QList<Outcome> exchangeAll(quint16 port, const QList<QByteArray>& messages, const Options& options) {
    QList<Outcome> outcomes(messages.size());
    QList<int> fds;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        fds.append(connectFrom(port, options.from + quint32(i) * options.addressStep));
        outcomes[i].connected = fds.last() >= 0;
    }
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (fds[i] < 0)
            continue;
        // One send call per message, made only once every connection is open; a failing send marks
        // the outcome closed so its socket is never polled.
        if (::send(fds[i], messages[i].constData(), size_t(messages[i].size()), MSG_NOSIGNAL) < 0) {
            outcomes[i].closed = true;
            continue;
        }
        if (options.halfClose)
            ::shutdown(fds[i], SHUT_WR);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.readTimeout;
    char chunk[4096];
    // The poll set is rebuilt each round from sockets still open; the 100 ms poll bounds how long
    // the deadline can be overshot, and an empty set ends the wait early.
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> waiting;
        QList<qsizetype> index;
        for (qsizetype i = 0; i < fds.size(); ++i) {
            if (fds[i] >= 0 && !outcomes[i].closed) {
                waiting.push_back(pollfd{fds[i], POLLIN, 0});
                index.append(i);
            }
        }
        if (waiting.empty() || ::poll(waiting.data(), waiting.size(), 100) < 0)
            break;
        for (size_t k = 0; k < waiting.size(); ++k) {
            // Hang-up and error also lead to recv, which then returns 0 or less and marks the
            // outcome closed, dropping it from the next round.
            if (!(waiting[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Outcome& outcome = outcomes[index[qsizetype(k)]];
            const ssize_t n = ::recv(waiting[k].fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                outcome.closed = true;
            else
                outcome.received.append(chunk, n);
        }
    }
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
    return outcomes;
}

QFuture<QList<Outcome>> sendAll(quint16 port, QList<QByteArray> messages, Options options) {
    // Port, messages and options are captured by value, so the caller's arguments need not outlive
    // the future.
    return QtConcurrent::run([port, messages, options] { return exchangeAll(port, messages, options); });
}

QFuture<Outcome> send(quint16 port, QByteArray bytes, Options options) {
    return QtConcurrent::run([port, bytes, options] { return exchange(port, bytes, options); });
}

} // namespace PhoneClient
