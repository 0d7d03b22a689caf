// The user's phone against other hosts of its own network doing their worst
// to the link: each host runs on a thread of its own with real sockets from an
// address of its own, and the link keeps the program's own limits.
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "engine/LlmServer.h"
#include "phonelink/FrameReader.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/PhoneClient.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using PhoneClient::Outcome;

constexpr quint32 kNetwork = 0x7F000700;           // 127.0.7.0/24
constexpr quint32 kPhone = kNetwork + 10;          // 127.0.7.10
constexpr quint32 kFirstNeighbour = kNetwork + 20; // 127.0.7.20 and on
// How long a neighbour's blocked send waits before it looks whether the test is over.
constexpr std::chrono::milliseconds kSendWait{100};

const QString kMyPhone = QStringLiteral("my-phone");

QJsonObject receiptOf(int imported) { return QJsonObject{{"ok", true}, {"imported", imported}, {"discarded", false}}; }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void turnEventLoop(std::chrono::milliseconds time) {
    QDeadlineTimer end(time);
    while (!end.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A connection to the link from `from` whose sends give up after kSendWait; -1 when it cannot connect.
int connectFrom(quint16 port, quint32 from) {
    const int fd = PhoneClient::connectFrom(port, from);
    const timeval wait{0, suseconds_t(std::chrono::microseconds(kSendWait).count())};
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return fd;
}

// Sends all of `bytes`; false when the link closed the connection or the test ended first.
bool sendAll(int fd, QByteArrayView bytes, const std::stop_token& stop) {
    qsizetype sent = 0;
    while (sent < bytes.size() && !stop.stop_requested()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return sent == bytes.size();
}

// Whether the link sent something on `fd`, or closed it.
bool readable(int fd) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) != 0;
}

// Whether the link closed a connection still sending its frame: it sends such
// a connection nothing, so anything to read is the close.
bool closedByLink(int fd) { return readable(fd); }

void sleepFor(std::chrono::milliseconds time, const std::stop_token& stop) {
    for (const auto end = Clock::now() + time; !stop.stop_requested() && Clock::now() < end;)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), 10ms));
}

// Other hosts of the phone's network, each on a thread of its own until the
// test ends, so that their timing is real.
class Neighbours {
public:
    ~Neighbours() { stop(); }
    void run(std::function<void(const std::stop_token&)> host) { m_hosts.emplace_back(std::move(host)); }
    void stop() { m_hosts.clear(); } // a jthread asks its host to stop and joins it

    // Connections of theirs the link closed while they still sent.
    std::atomic<int> closed = 0;

private:
    std::vector<std::jthread> m_hosts;
};

class PhoneLinkNeighboursTest : public testing::Test {
protected:
    void SetUp() override {
        defaults.set(PhoneInbox::kKnownPhonesKey, QStringList{kMyPhone});
        PhoneInbox::Services services;
        services.defaults = &defaults;
        services.modes = &modes;
        services.alerts = [](const Alert&, std::function<void(int)>) {};
        // Polish leaves notes as sent: a cleaner that returns nothing.
        services.clean = [](const QString&, const DictationMode&) { return QtFuture::makeReadyFuture(QString()); };
        inbox = std::make_unique<PhoneInbox>(folder.file("phone-inbox.json"), cleanup, services);
        // The program's own limits.
        startLink(PhoneLink::Limits{});
    }
    void startLink(PhoneLink::Limits limits) {
        link.reset();
        link = std::make_unique<PhoneLink>(*inbox, nullptr, QHostAddress::LocalHost, limits);
        link->start();
        ASSERT_NE(link->port(), 0);
    }
    void TearDown() override {
        neighbours.stop();
        link.reset();
    }

    // The phone sends `frame` as its app does, `pieceSize` bytes every `pause`.
    QFuture<Outcome> fromPhone(const QByteArray& frame, qsizetype pieceSize = 0,
                               std::chrono::milliseconds pause = 0ms) {
        PhoneClient::Options phone;
        phone.from = kPhone;
        phone.pieceSize = pieceSize;
        phone.pause = pause;
        phone.readTimeout = 30s;
        return PhoneClient::send(link->port(), frame, phone);
    }
    // The phone uploads a batch of one note padded to 1 MiB in 16 KiB writes
    // every 20 ms, as it does on a slow network.
    QFuture<Outcome> slowUpload(int number) {
        QByteArray large = PhoneClient::batch(1, kMyPhone, number);
        large.append(QByteArray(1024 * 1024 - large.size(), ' '));
        return fromPhone(PhoneClient::frame(large), 16 * 1024, 20ms);
    }
    // Whether `upload` got its receipt.
    static bool receipted(const QFuture<Outcome>& upload) {
        return awaitResult(upload, 60000).receipt() == receiptOf(1);
    }
    // `count` slow uploads one after another, numbered from `first`; the receipts.
    int slowUploads(int count, int first = 0) {
        int receipts = 0;
        for (int n = first; n < first + count; ++n) {
            const bool receipt = receipted(slowUpload(n));
            EXPECT_TRUE(receipt) << "upload " << n;
            receipts += receipt ? 1 : 0;
        }
        return receipts;
    }

    // A host at `from` that holds all but a little of a frame of `length`
    // bytes, sends one byte more every 5 ms so that its connection is never
    // the idle one, and starts again when the link closes it.
    void holdNearly(quint32 from, quint32 length) {
        constexpr qsizetype kSpare = 64 * 1024;
        neighbours.run([this, port = link->port(), from,
                        nearly = PhoneClient::frame(QByteArray(qsizetype(length) - kSpare, ' '), length)](
                           const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                const int fd = connectFrom(port, from);
                bool held = fd >= 0 && sendAll(fd, nearly, stop);
                holding += held ? 1 : 0;
                while (held && !stop.stop_requested() && !closedByLink(fd)) {
                    held = ::send(fd, " ", 1, MSG_NOSIGNAL) == 1;
                    std::this_thread::sleep_for(5ms);
                }
                if (fd >= 0 && !stop.stop_requested())
                    ++neighbours.closed;
                if (fd >= 0)
                    ::close(fd);
                else
                    std::this_thread::sleep_for(5ms);
            }
        });
    }

    TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    ModeStore modes{defaults};
    CleanupEngine cleanup{defaults, LlmServer::shared()};
    std::unique_ptr<PhoneInbox> inbox;
    std::unique_ptr<PhoneLink> link;
    // Times a holding host had its frame's bytes all sent.
    std::atomic<int> holding = 0;
    Neighbours neighbours;
};

TEST_F(PhoneLinkNeighboursTest, AnsweredConnectionsKeptOpenByTwentyHostsLeaveThePhoneItsPlace) {
    // Each host opens a connection a second, sends a frame that is no batch,
    // and keeps the connection open after the receipt, longer than the link
    // waits for it to close.
    const quint16 port = link->port();
    for (quint32 host = 0; host < 20; ++host) {
        neighbours.run([port, from = kFirstNeighbour + host, start = 50ms * host](const std::stop_token& stop) {
            std::deque<std::pair<int, Clock::time_point>> open;
            for (auto next = Clock::now() + start; !stop.stop_requested(); std::this_thread::sleep_for(10ms)) {
                if (Clock::now() >= next) {
                    if (const int fd = connectFrom(port, from); fd >= 0) {
                        sendAll(fd, PhoneClient::frame("x"), stop);
                        open.emplace_back(fd, Clock::now());
                    }
                    next += 1s;
                }
                for (; !open.empty() && Clock::now() - open.front().second > 3s; open.pop_front())
                    ::close(open.front().first);
            }
            for (const auto& [fd, since] : open)
                ::close(fd);
        });
    }
    const int share = PhoneLink::Limits{}.maxConnectionsPerPrefix;
    ASSERT_TRUE(waitUntil([this, share] { return link->openConnections() >= share; }))
        << "the hosts never held their network's share of connections";

    int receipts = 0;
    for (int n = 0; n < 15; ++n) {
        const bool receipt = receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, n))));
        EXPECT_TRUE(receipt) << "batch " << n;
        receipts += receipt ? 1 : 0;
        turnEventLoop(100ms);
    }
    EXPECT_EQ(receipts, 15);
    EXPECT_GT(link->openConnections(), share) << "the answered connections no longer outnumbered the network's share";
    EXPECT_EQ(inbox->notes().size(), 15);
}

TEST_F(PhoneLinkNeighboursTest, TwoHostsHoldingNearlyAFrameEachLeaveASlowUploadItsBytes) {
    for (quint32 host = 0; host < 2; ++host)
        holdNearly(kFirstNeighbour + host, FrameReader::kMaxLength);
    ASSERT_TRUE(waitUntil([this] { return holding >= 2; }));
    turnEventLoop(200ms); // the link reads what they sent

    EXPECT_EQ(slowUploads(3), 3);
    EXPECT_GT(neighbours.closed, 0) << "no host was closed for the phone's bytes";
}

TEST_F(PhoneLinkNeighboursTest, ThePhonesKeptBytesTakeItsLargestFrameBesideEightHostsHoldingAMebibyteEach) {
    // The phone has delivered from its address before.
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    // Eight hosts each want nearly 1 MiB: together the network's share. Past
    // 1 MiB of its own the phone's address would hold most.
    for (quint32 host = 0; host < 8; ++host)
        holdNearly(kFirstNeighbour + host, 1024 * 1024);
    ASSERT_TRUE(waitUntil([this] { return holding >= 8; }));
    turnEventLoop(200ms);

    QByteArray largest = PhoneClient::batch(1, kMyPhone, 1);
    largest.append(QByteArray(qsizetype(FrameReader::kMaxLength) - largest.size(), ' '));
    EXPECT_TRUE(receipted(fromPhone(PhoneClient::frame(largest), 64 * 1024, 20ms)));
    EXPECT_GT(neighbours.closed, 0) << "no host was closed for the phone's bytes";
}

TEST_F(PhoneLinkNeighboursTest, ThePhonesAddressKeepsAConnectionOthersOfItsNetworkCannotTake) {
    // The phone has delivered from its address before.
    ASSERT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 0)))));
    // As many hosts as the network has places each open a silent connection.
    const int share = PhoneLink::Limits{}.maxConnectionsPerPrefix;
    std::vector<int> silent;
    for (int host = 0; host < share; ++host)
        silent.push_back(connectFrom(link->port(), kFirstNeighbour + quint32(host)));
    const auto closed = [&silent] { return std::count_if(silent.cbegin(), silent.cend(), closedByLink); };
    EXPECT_TRUE(waitUntil([&closed] { return closed() == 1; })) << "the phone's place went to another";
    EXPECT_EQ(link->openConnections(), share - 1);
    // The phone takes its place without closing another.
    EXPECT_TRUE(receipted(fromPhone(PhoneClient::frame(PhoneClient::batch(1, kMyPhone, 1)))));
    EXPECT_EQ(closed(), 1);
    for (const int fd : silent)
        ::close(fd);
}

TEST_F(PhoneLinkNeighboursTest, PastTheirLimitTheConnectionsAnsweredFirstAreClosed) {
    PhoneLink::Limits limits;
    limits.maxAnsweredConnections = 4;
    limits.connection.linger = 30s;
    startLink(limits);
    // Ten hosts one after another send a frame that is no batch, and keep
    // their connection open once the receipt is in.
    std::vector<int> answered;
    for (quint32 host = 0; host < 10; ++host) {
        const int fd = connectFrom(link->port(), kFirstNeighbour + host);
        ASSERT_GE(fd, 0);
        answered.push_back(fd);
        ASSERT_TRUE(sendAll(fd, PhoneClient::frame("x"), {}));
        ASSERT_TRUE(waitUntil([fd] { return readable(fd); })) << "no receipt for host " << host;
    }
    EXPECT_TRUE(waitUntil([this] { return link->openConnections() == 4; }, 1s)) << "all of them still wait";
    // A connection the link has closed answers a byte with a reset, which
    // fails the next send; one still waiting reads and drops it.
    for (const int fd : answered)
        ::send(fd, " ", 1, MSG_NOSIGNAL);
    turnEventLoop(100ms);
    for (std::size_t host = 0; host < answered.size(); ++host) {
        const bool reset = ::send(answered[host], " ", 1, MSG_NOSIGNAL) < 0;
        EXPECT_EQ(reset, host < 6) << "host " << host;
        ::close(answered[host]);
    }
}

TEST_F(PhoneLinkNeighboursTest, TwoHostsChurningConnectionsLeaveASlowUploadItsPlace) {
    // Each host opens a connection every millisecond, sends nothing, and
    // closes its own oldest past twelve.
    const quint16 port = link->port();
    for (quint32 host = 0; host < 2; ++host) {
        neighbours.run([port, from = kFirstNeighbour + host](const std::stop_token& stop) {
            std::deque<int> open;
            while (!stop.stop_requested()) {
                if (const int fd = connectFrom(port, from); fd >= 0)
                    open.push_back(fd);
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
    const int share = PhoneLink::Limits{}.maxConnectionsPerPrefix;
    ASSERT_TRUE(waitUntil([this, share] { return link->openConnections() >= share; }))
        << "the hosts never filled their network's share of connections";

    EXPECT_EQ(slowUploads(3), 3);
}

TEST_F(PhoneLinkNeighboursTest, SixteenTricklingConnectionsLeaveASlowUploadItsPlace) {
    // The first upload is under way when the trickling connections come, the
    // others start among them.
    QFuture<Outcome> first = slowUpload(0);
    ASSERT_TRUE(waitUntil([this] { return link->openConnections() == 1; }));
    // Sixteen hosts each hold a connection announcing the largest frame and
    // sending it a byte every 100 ms, all at once; a connection the link
    // closed is opened again right after, when every other has just sent.
    constexpr quint32 kHosts = 16;
    const quint16 port = link->port();
    neighbours.run([this, port](const std::stop_token& stop) {
        std::vector<int> fds(kHosts, -1);
        const QByteArray header = PhoneClient::frame("", FrameReader::kMaxLength).left(FrameReader::kHeaderSize);
        while (!stop.stop_requested()) {
            for (int& fd : fds) {
                if (fd < 0 || (!closedByLink(fd) && ::send(fd, " ", 1, MSG_NOSIGNAL) == 1))
                    continue;
                ::close(fd);
                fd = -1;
                ++neighbours.closed;
            }
            for (quint32 host = 0; host < kHosts; ++host) {
                if (fds[host] >= 0)
                    continue;
                fds[host] = connectFrom(port, kFirstNeighbour + host);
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
    EXPECT_TRUE(receipted(first)) << "upload 0";
    // Back in place: all of the network's share but the place kept for the phone.
    const int share = PhoneLink::Limits{}.maxConnectionsPerPrefix;
    ASSERT_TRUE(waitUntil([this, share] { return link->openConnections() == share - 1; }));
    EXPECT_EQ(slowUploads(2, 1), 2);
    EXPECT_GT(neighbours.closed, 0) << "no trickling connection was closed for the phone's";
}

} // namespace
