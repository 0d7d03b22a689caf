/*
 * Each public Neighbours method starts host threads through run(), and each thread loops until its
 * jthread's stop token is set. A host connects from its own loopback address with connectFrom(),
 * writes with sendAll(), and polls with readable() to notice the link's answer or close. The hosts
 * share only the atomic counters m_closed, m_holding and m_sent. Before its thread returns, every
 * host closes the sockets it still holds.
 */
#include "support/Neighbours.h"

#include "phonelink/FrameReader.h"
#include "support/PhoneClient.h"

#include <QByteArray>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <random>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a host's blocked send waits before it looks whether it is to stop.
constexpr std::chrono::milliseconds kSendWait{100};

// Sleeps in slices of at most 10 ms, so a stop request ends the wait within about 10 ms instead of
// after the whole time.
void sleepFor(Clock::duration time, const std::stop_token& stop) {
    for (const auto end = Clock::now() + time; !stop.stop_requested() && Clock::now() < end;)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), 10ms));
}

} // namespace

int Neighbours::connectFrom(quint16 port, quint32 from) {
    const int fd = PhoneClient::connectFrom(port, from);
    // 100 ms becomes timeval {0, 100000}. A send blocked that long fails with EAGAIN, and
    // sendAll() retries it only after checking the stop token again.
    const timeval wait{0, suseconds_t(std::chrono::microseconds(kSendWait).count())};
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return fd;
}

bool Neighbours::sendAll(int fd, QByteArrayView bytes, const std::stop_token& stop) {
    qsizetype sent = 0;
    // EAGAIN, EWOULDBLOCK and EINTR are retried. A zero return or any other error ends the send as
    // a failure.
    while (sent < bytes.size() && !stop.stop_requested()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    // Falls short of the whole size only when a stop request ended the loop first.
    return sent == bytes.size();
}

bool Neighbours::readable(int fd) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    // A zero timeout makes poll() return at once. POLLRDHUP reports the link's half-close, and a
    // failing poll() (-1) also counts as readable.
    return ::poll(&entry, 1, 0) != 0;
}

void Neighbours::answerAndStay(quint32 from) {
    run([port = m_port, from](const std::stop_token& stop) {
        std::deque<std::pair<int, Clock::time_point>> open;
        for (auto next = Clock::now(); !stop.stop_requested(); std::this_thread::sleep_for(10ms)) {
            if (Clock::now() >= next) {
                if (const int fd = connectFrom(port, from); fd >= 0) {
                    sendAll(fd, PhoneClient::frame("x"), stop);
                    open.emplace_back(fd, Clock::now());
                }
                // Moving `next` forward by exactly one second keeps the pace at one connection a
                // second, even when a connect or send is slow.
                next += 1s;
            }
            // Connections are appended in time order, so the ones older than 3 s are all at the
            // front.
            for (; !open.empty() && Clock::now() - open.front().second > 3s; open.pop_front())
                ::close(open.front().first);
        }
        for (const auto& [fd, since] : open)
            ::close(fd);
    });
}

void Neighbours::holdNearly(quint32 from, quint32 length) {
    constexpr qsizetype kSpare = 64 * 1024;
    // The header announces `length` bytes, but the body is 64 KiB shorter. For a length of 1 MiB,
    // the body is 983040 spaces.
    run([this, from, nearly = PhoneClient::frame(QByteArray(qsizetype(length) - kSpare, ' '), length)](
            const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const int fd = connectFrom(m_port, from);
            if (fd < 0) {
                sleepFor(5ms, stop);
                continue;
            }
            bool held = sendAll(fd, nearly, stop);
            m_holding += held ? 1 : 0;
            // The remaining 65536 bytes, sent one every 5 ms, would take about 330 s. Until then
            // the frame never completes, and the loop ends when the link closes the connection or
            // a send fails.
            while (held && !stop.stop_requested() && !readable(fd)) {
                held = ::send(fd, " ", 1, MSG_NOSIGNAL) == 1;
                sleepFor(5ms, stop);
            }
            // A close caused by the host's own stop is not counted.
            if (!stop.stop_requested())
                ++m_closed;
            ::close(fd);
        }
    });
}

void Neighbours::churn(quint32 from) {
    run([port = m_port, from](const std::stop_token& stop) {
        std::deque<int> open;
        while (!stop.stop_requested()) {
            if (const int fd = connectFrom(port, from); fd >= 0)
                open.push_back(fd);
            // Once a 13th connection is open, the oldest one is closed, so twelve stay open.
            if (open.size() > 12) {
                ::close(open.front());
                open.pop_front();
            }
            std::this_thread::sleep_for(1ms);
        }
        for (const int fd : open)
            ::close(fd);
    });
}

void Neighbours::trickle(quint32 from, quint32 count) {
    run([this, from, count](const std::stop_token& stop) {
        std::vector<int> fds(count, -1);
        // Only the header of a frame announcing kMaxLength is sent, so the announced body never
        // arrives.
        const QByteArray header = PhoneClient::frame("", FrameReader::kMaxLength).left(FrameReader::kHeaderSize);
        while (!stop.stop_requested()) {
            for (int& fd : fds) {
                // A connection is kept while it has nothing to read and its byte went out.
                // Otherwise it is closed and counted.
                if (fd < 0 || (!readable(fd) && ::send(fd, " ", 1, MSG_NOSIGNAL) == 1))
                    continue;
                ::close(fd);
                fd = -1;
                ++m_closed;
            }
            // Reopening comes after the pass over every connection, so a reopened connection
            // starts just after the others have sent.
            for (quint32 host = 0; host < count; ++host) {
                if (fds[host] >= 0)
                    continue;
                fds[host] = connectFrom(m_port, from + host);
                if (fds[host] >= 0 && !sendAll(fds[host], header, stop)) {
                    ::close(fds[host]);
                    fds[host] = -1;
                }
            }
            sleepFor(100ms, stop);
        }
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    });
}

void Neighbours::sendUnknownBatches(quint32 from, quint32 count, std::chrono::milliseconds shortest,
                                    std::chrono::milliseconds longest) {
    constexpr int kNumbersPerHost = 1000;
    for (quint32 host = 0; host < count; ++host) {
        run([this, host, from = from + host, shortest, longest](const std::stop_token& stop) {
            // Seeding with the host index gives each host the same pauses on every run.
            std::mt19937 random(host);
            std::uniform_int_distribution<qint64> pause(shortest.count(), longest.count());
            const QString phone = QStringLiteral("stranger-%1").arg(host);
            std::vector<int> open;
            for (int number = 0; !stop.stop_requested(); ++number) {
                if (const int fd = connectFrom(m_port, from); fd >= 0) {
                    const QByteArray batch =
                        PhoneClient::batch(1, phone, int(host) * kNumbersPerHost + number % kNumbersPerHost);
                    if (sendAll(fd, PhoneClient::frame(batch), stop)) {
                        ++m_sent;
                        open.push_back(fd);
                    } else {
                        ::close(fd);
                    }
                }
                // Connections the link answered or closed are dropped, and the others stay open.
                std::erase_if(open, [](int fd) {
                    if (!readable(fd))
                        return false;
                    ::close(fd);
                    return true;
                });
                sleepFor(std::chrono::milliseconds(pause(random)), stop);
            }
            for (const int fd : open)
                ::close(fd);
        });
    }
}
