#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

// Other hosts of the phone's network doing their worst to the phone link on
// 127.0.0.1 `port`: each runs on a thread of its own, with real sockets from a
// loopback address of its own (127.x.y.z in host byte order), until stop() or
// the destructor, so that their timing is real. Any thread; stop() joins them.
class Neighbours {
public:
    explicit Neighbours(quint16 port) : m_port(port) {}
    ~Neighbours() { stop(); }
    Neighbours(const Neighbours&) = delete;
    Neighbours& operator=(const Neighbours&) = delete;

    // A host that opens a connection a second, sends a frame that is no
    // batch, and keeps the connection open 3 s after, longer than the link
    // waits for it to close after the receipt.
    void answerAndStay(quint32 from);
    // A host that holds all but 64 KiB of a frame of `length` bytes, sends
    // one byte more every 5 ms so that its connection is never the idle one,
    // and starts again when the link closes it.
    void holdNearly(quint32 from, quint32 length);
    // A host that opens a connection every millisecond, sends nothing, and
    // closes its own oldest past twelve.
    void churn(quint32 from);
    // `count` hosts from `from` on, each holding a connection that announces
    // the largest frame and sends it a byte every 100 ms, all at once; a
    // connection the link closed is opened again right after, when every
    // other has just sent.
    void trickle(quint32 from, quint32 count);
    // `count` hosts from `from` on, each sending a batch of one note from a
    // phone the user has not trusted (an id of its own, under the name every
    // PhoneClient batch gives) every `shortest` to `longest` at random, and
    // keeping each connection open until the link answers or closes it.
    void sendUnknownBatches(quint32 from, quint32 count, std::chrono::milliseconds shortest,
                            std::chrono::milliseconds longest);
    void stop() { m_hosts.clear(); } // a jthread asks its host to stop and joins it

    // Connections of theirs the link closed while they still sent their frame.
    int closed() const { return m_closed; }
    // How often a holding host had all its frame's bytes sent.
    int holding() const { return m_holding; }
    // Batches the hosts of sendUnknownBatches sent whole.
    int sent() const { return m_sent; }

    // A connection to the link from `from` whose sends give up after a
    // while, so that a host blocked in one sees stop(); -1 when it cannot connect.
    static int connectFrom(quint16 port, quint32 from);
    // Sends all of `bytes`; false when the connection failed or `stop` was asked first.
    static bool sendAll(int fd, QByteArrayView bytes, const std::stop_token& stop);
    // Whether the link sent something on `fd`, or closed it. The link sends
    // a connection still sending its frame nothing, so for such a connection
    // anything to read is the close.
    static bool readable(int fd);

private:
    void run(std::function<void(const std::stop_token&)> host) { m_hosts.emplace_back(std::move(host)); }

    quint16 m_port;
    std::atomic<int> m_closed = 0;
    std::atomic<int> m_holding = 0;
    std::atomic<int> m_sent = 0;
    std::vector<std::jthread> m_hosts;
};
