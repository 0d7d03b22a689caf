/*
 * Accepts phone connections that each carry one framed batch of notes, decodes each batch on the
 * worker pool and hands it to the inbox, whose resolution decides whether a receipt goes back or
 * the connection is dropped. Every new connection and every chunk of frame bytes is checked
 * against three nested bounds: the address, its network prefix and the whole link. When a bound is
 * full, slower connections without a whole frame are closed to make room. Frames are counted per
 * address and batches per network within a sliding window. The open list `m_connections` is kept
 * in accept order, and both the choice of connection to close and the closing of surplus answered
 * connections rely on that order.
 */
#include "phonelink/PhoneLink.h"

#include "engine/LlmServer.h"
#include "engine/MlxServer.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneListener.h"
#include "phonelink/PhoneNoteCodec.h"
#include "platform/ServiceAdvertiser.h"
#include "support/Defaults.h"
#include "support/WorkerPool.h"

#include <QLoggingCategory>
#include <QTcpServer>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcLink, "quorvane.phonelink")

// The ports of the engine's servers, which the listener never keeps.
constexpr std::array<quint16, 2> kEnginePorts{MlxServer::port, LlmServer::kDefaultPort};

// A /24 of IPv4, a /64 of IPv6.
constexpr quint32 kIPv4NetworkMask = 0xFFFFFF00u;
// Eight bytes are 64 bits, so prefixOf zeroes bytes 8 to 15 of an IPv6 address.
constexpr int kIPv6NetworkBytes = 8;

// Forgets the bookings of `bookings` made at or before `start`, and the keys left with none.
template <typename Bookings> void expire(Bookings& bookings, std::chrono::steady_clock::time_point start) {
    // erase returns the following element, so the iterator is advanced only when the key is kept.
    for (auto it = bookings.begin(); it != bookings.end();) {
        it->removeIf([start](const auto& booking) { return booking.at <= start; });
        it = it->isEmpty() ? bookings.erase(it) : std::next(it);
    }
}

// The address a connection comes from, an IPv4 peer of a dual-stack listener
// in its IPv4 form; null when it cannot be read.
QHostAddress peerOf(int descriptor) {
    // sockaddr_storage is large enough for either an IPv4 or an IPv6 peer.
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&storage), &size) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

} // namespace

// A missing key falls back to true.
bool PhoneLink::isEnabled(const Defaults& defaults) { return defaults.boolOr(kEnabledKey, true); }

QHostAddress PhoneLink::prefixOf(const QHostAddress& peer) {
    if (peer.protocol() == QAbstractSocket::IPv4Protocol)
        return QHostAddress(peer.toIPv4Address() & kIPv4NetworkMask);
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    std::fill(std::begin(bytes.c) + kIPv6NetworkBytes, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes);
}

PhoneLink::PhoneLink(PhoneInbox& inbox, ServiceAdvertiser* advertiser, QHostAddress address, Limits limits,
                     QObject* parent)
    : QObject(parent), m_inbox(inbox), m_advertiser(advertiser), m_address(std::move(address)), m_limits(limits) {
    // Single-shot, so each accept failure schedules exactly one resume. Advertiser state changes
    // re-derive isAdvertising and lastError.
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, &PhoneLink::resumeAccepting);
    if (m_advertiser)
        connect(m_advertiser, &ServiceAdvertiser::stateChanged, this, &PhoneLink::refreshState);
}

// Stopping here withdraws the announcement and abandons connections while the members they use
// still exist.
PhoneLink::~PhoneLink() { stop(); }

quint16 PhoneLink::port() const { return m_listener ? m_listener->serverPort() : 0; }

// Every listener left in `engines` is destroyed on return, which frees its engine port.
std::unique_ptr<PhoneListener> PhoneLink::listenAwayFromEnginePorts(QString& error) {
    // An engine port the system handed out is kept while another is asked
    // for, so that the next answer is another port; each is let go at the end.
    std::vector<std::unique_ptr<PhoneListener>> engines;
    while (true) {
        auto listener = std::make_unique<PhoneListener>([this](int descriptor) { accept(descriptor); });
        // Port 0 lets the system pick. While a listener holds an engine port, the system cannot
        // hand that port out again, so the loop keeps at most one listener per engine port.
        if (!listener->listen(m_address, 0)) {
            error = listener->errorString();
            return nullptr;
        }
        if (std::find(kEnginePorts.cbegin(), kEnginePorts.cend(), listener->serverPort()) == kEnginePorts.cend())
            return listener;
        qCDebug(lcLink) << "phone link not listening on" << listener->serverPort() << "- an engine port";
        engines.push_back(std::move(listener));
    }
}

void PhoneLink::start() {
    // A second start while listening does nothing and keeps the current port.
    if (m_listener)
        return;
    QString error;
    std::unique_ptr<PhoneListener> listener = listenAwayFromEnginePorts(error);
    if (!listener) {
        // With no listener stored, port() stays 0 and refreshState is not called, so the error
        // just set stands.
        setLastError(error);
        qCWarning(lcLink) << "phone link cannot listen:" << error;
        return;
    }
    connect(listener.get(), &QTcpServer::acceptError, this, &PhoneLink::acceptFailed);
    m_listener = std::move(listener);
    // A fresh listener starts its back-off at the first wait again.
    m_nextBackoff = m_limits.acceptBackoff;
    setLastError(std::nullopt);
    if (m_advertiser)
        m_advertiser->advertise(kServiceType, m_listener->serverPort());
    refreshState();
}

void PhoneLink::stop() {
    if (m_advertiser)
        m_advertiser->withdraw();
    m_acceptRetry.stop();
    m_listener.reset();
    // A copy is iterated because abandon makes the connection leave m_connections at once.
    const QList<Open> open = m_connections;
    for (const Open& each : open)
        each.connection->abandon();
    // With no listener, refreshState leaves lastError untouched and reports not advertising.
    refreshState();
}

void PhoneLink::acceptFailed(QAbstractSocket::SocketError error) {
    // The listener has paused itself; a burst of connections must not be
    // able to end the link for good.
    qCWarning(lcLink) << "phone link cannot accept connections:" << error << m_listener->errorString()
                      << "- listening again in" << m_nextBackoff.count() << "ms";
    // The current wait is used first, then doubled for the next failure. With the defaults, waits
    // run 1000, 2000, 4000, 8000 and 16000 ms, then stay at the 30000 ms cap. accept() resets
    // this.
    m_acceptRetry.start(m_nextBackoff);
    m_nextBackoff = std::min(m_nextBackoff * 2, m_limits.longestAcceptBackoff);
    refreshState();
}

void PhoneLink::resumeAccepting() {
    // The link may have been stopped while the timer ran.
    if (!m_listener)
        return;
    m_listener->resumeAccepting();
    refreshState();
}

// Error precedence: a paused listener's error first, then the advertiser's, otherwise cleared.
// While stopped, the error is left as it was.
void PhoneLink::refreshState() {
    const bool accepting = m_listener && !m_acceptRetry.isActive();
    if (m_listener && !accepting)
        setLastError(m_listener->errorString());
    else if (m_listener && m_advertiser && m_advertiser->lastError())
        setLastError(m_advertiser->lastError());
    else if (m_listener)
        setLastError(std::nullopt);
    // Without an advertiser, accepting alone counts as advertising.
    const bool advertising = accepting && (!m_advertiser || m_advertiser->isAdvertised());
    if (advertising != m_advertising) {
        m_advertising = advertising;
        emit isAdvertisingChanged();
    }
}

void PhoneLink::setLastError(std::optional<QString> error) {
    // Emits only on a real change, so repeated refreshes stay quiet.
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void PhoneLink::accept(int descriptor) {
    // Accepting again: the next failure starts its back-off afresh.
    m_nextBackoff = m_limits.acceptBackoff;
    // An unreadable peer is null and is then limited under the null address and the null network.
    const QHostAddress peer = peerOf(descriptor);
    if (!admitConnection(peer)) {
        qCDebug(lcLink) << "phone connection refused: every open one has delivered its frame";
        ::close(descriptor);
        return;
    }
    // The connection is asked for by the budget only once it is made.
    const auto reader = std::make_shared<const PhoneConnection*>();
    PhoneConnection::Budget budget = [this, peer, reader](qsizetype bytes) { return reserve(*reader, peer, bytes); };
    auto* connection = new PhoneConnection(descriptor, m_limits.connection, std::move(budget), this);
    *reader = connection;
    // Appending keeps m_connections in accept order, which toClose and closeSurplusAnswered use to
    // prefer the connection accepted first.
    m_connections.append({connection, peer});
    connect(connection, &PhoneConnection::frameRead, this,
            [this, connection, peer](const QByteArray& payload) { deliver(connection, peer, payload); });
    connect(connection, &PhoneConnection::answered, this, &PhoneLink::closeSurplusAnswered);
    connect(connection, &PhoneConnection::closed, this, [this, connection] {
        m_connections.removeIf([connection](const Open& open) { return open.connection == connection; });
        // deleteLater, because the closed signal is emitted from within the connection's own code.
        connection->deleteLater();
    });
}

bool PhoneLink::Bound::covers(const QHostAddress& peer) const {
    switch (scope) {
    case Scope::Address:
        return peer == key;
    case Scope::Network:
        return prefixOf(peer) == key;
    case Scope::Link:
        break;
    }
    // The link bound covers every peer.
    return true;
}

std::array<PhoneLink::Bound, 3> PhoneLink::boundsOf(const QHostAddress& peer) const {
    // The order is address, network, link. reserve depends on index 0 being the address bound.
    return {Bound{Bound::Scope::Address, peer, m_limits.maxConnectionsPerPeer, m_limits.maxBufferedBytesPerPeer},
            Bound{Bound::Scope::Network, prefixOf(peer), m_limits.maxConnectionsPerPrefix,
                  m_limits.maxBufferedBytesPerPrefix},
            Bound{Bound::Scope::Link, QHostAddress(), m_limits.maxConnections, m_limits.maxBufferedBytes}};
}

qsizetype PhoneLink::usage(const Open& open, Measure measure) {
    // Answered and handed-on connections count for nothing, so batches waiting in the inbox keep
    // no one else out.
    if (open.connection->isAnswered() || open.connection->isHandedOn())
        return 0;
    return measure == Measure::Connections ? 1 : open.connection->held();
}

qsizetype PhoneLink::keptForPhone(Measure measure) const {
    // One connection, or one largest frame's bytes.
    return measure == Measure::Connections ? kPhoneConnections : m_limits.maxBufferedBytesPerPeer;
}

bool PhoneLink::fits(const Bound& bound, const Ask& ask) const {
    // The total starts with the amount asked. For example, with a link limit of 64, 63 other open
    // connections and a known phone holding none, a newcomer from elsewhere totals 1 + 63 + 1 = 65
    // and does not fit. The phone itself asking adds no reserve and totals 64.
    qsizetype total = ask.amount;
    qsizetype phone = 0;
    for (const Open& open : std::as_const(m_connections)) {
        if (!bound.covers(open.peer))
            continue;
        const qsizetype use = usage(open, ask.measure);
        total += use;
        if (open.peer == m_phoneAddress)
            phone += use;
    }
    // What the trusted phone does not hold of its place is not another's to take.
    if (m_phoneAddress && *m_phoneAddress != ask.peer && bound.scope != Bound::Scope::Address
        && bound.covers(*m_phoneAddress))
        total += std::max<qsizetype>(0, keptForPhone(ask.measure) - phone);
    return total <= bound.max(ask.measure);
}

PhoneConnection* PhoneLink::toClose(const Bound& bound, const Ask& ask) const {
    // What each address holds within the bound, with what it asks; the
    // trusted phone's kept place does not count for it.
    QHash<QHostAddress, qsizetype> shares;
    for (const Open& open : std::as_const(m_connections)) {
        if (bound.covers(open.peer))
            shares[open.peer] += usage(open, ask.measure);
    }
    shares[ask.peer] += ask.amount;
    // The phone's share can drop to zero or below, so its connections are picked last.
    if (m_phoneAddress && shares.contains(*m_phoneAddress))
        shares[*m_phoneAddress] -= keptForPhone(ask.measure);
    // Of those as slow, the one accepted first.
    const auto now = std::chrono::steady_clock::now();
    const Open* chosen = nullptr;
    qsizetype chosenShare = 0;
    double chosenPace = 0;
    // Strict comparisons keep the earlier entry on an exact tie. Between equal shares, the lower
    // pace wins. For example, shares A=5 and B=3 pick A's slowest connection.
    for (const Open& open : std::as_const(m_connections)) {
        const PhoneConnection* const connection = open.connection;
        // A connection with a whole frame is never closed for room.
        if (connection->hasFrame() || !bound.covers(open.peer))
            continue;
        // Closing a connection frees bytes only if it holds some.
        if (ask.measure == Measure::Bytes && connection->held() == 0 && connection != ask.reader)
            continue;
        const qsizetype share = shares.value(open.peer);
        const double pace = connection->pace(now);
        if (!chosen || share > chosenShare || (share == chosenShare && pace < chosenPace)) {
            chosen = &open;
            chosenShare = share;
            chosenPace = pace;
        }
    }
    return chosen ? chosen->connection : nullptr;
}

bool PhoneLink::makeRoom(const Bound& bound, const Ask& ask) {
    while (!fits(bound, ask)) {
        PhoneConnection* const closing = toClose(bound, ask);
        // Returns false without abandoning the asker. The caller decides what happens to it.
        if (!closing || closing == ask.reader)
            return false;
        qCDebug(lcLink) << "phone connection closed to make room for one from" << ask.peer;
        // Closing takes it off the list at once.
        closing->abandon();
    }
    return true;
}

bool PhoneLink::admitConnection(const QHostAddress& peer) {
    const Ask newcomer{peer, Measure::Connections, 1};
    // Room made in a narrower bound stays made, even when a wider bound then refuses.
    for (const Bound& bound : boundsOf(peer)) {
        if (!makeRoom(bound, newcomer))
            return false;
    }
    return true;
}

bool PhoneLink::reserve(const PhoneConnection* reader, const QHostAddress& peer, qsizetype bytes) {
    const Ask more{peer, Measure::Bytes, bytes, reader};
    const std::array<Bound, 3> bounds = boundsOf(peer);
    // One address's share is its own to fill: a frame past it is closed.
    if (!fits(bounds[0], more))
        return false;
    // Short-circuits: the link bound is not touched when the network cannot make room.
    return makeRoom(bounds[1], more) && makeRoom(bounds[2], more);
}

void PhoneLink::closeSurplusAnswered() {
    // Counted once, then decremented with each abandon, because the list shrinks as connections
    // close.
    qsizetype answered = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                       [](const Open& open) { return open.connection->isAnswered(); });
    const QList<Open> open = m_connections;
    for (const Open& each : open) {
        if (answered <= m_limits.maxAnsweredConnections)
            return;
        if (!each.connection->isAnswered())
            continue;
        each.connection->abandon();
        --answered;
    }
}

bool PhoneLink::admitFrame(const QHostAddress& peer) {
    const auto now = std::chrono::steady_clock::now();
    // Expiring every address first also drops keys left with no bookings. With the defaults, a
    // 61st frame within 60 s from one address is refused.
    expire(m_peerFrames, now - m_limits.batchWindow);
    // value() on an unseen address yields an empty list, of size 0.
    if (m_peerFrames.value(peer).size() >= m_limits.maxBatchesPerPeer)
        return false;
    m_peerFrames[peer].append({peer, now});
    return true;
}

bool PhoneLink::admitBatch(const QHostAddress& peer, const QList<PhoneNote>& batch) {
    const auto now = std::chrono::steady_clock::now();
    expire(m_prefixBatches, now - m_limits.batchWindow);
    // The known-phone check runs before the cap, so its address gets its kept place even when this
    // batch is booked past the network's share.
    const bool trusted = m_inbox.fromKnownPhone(batch);
    if (trusted)
        m_phoneAddress = peer;
    QList<Booking>& network = m_prefixBatches[prefixOf(peer)];
    // A known phone's batch is booked past the cap and never takes another's booking, so the list
    // can grow beyond maxBatchesPerPrefix.
    if (network.size() >= m_limits.maxBatchesPerPrefix && !trusted && !giveUpOneTo(network, peer))
        return false;
    network.append({peer, now});
    return true;
}

bool PhoneLink::giveUpOneTo(QList<Booking>& bookings, const QHostAddress& peer) {
    QHash<QHostAddress, qsizetype> held;
    for (const Booking& booking : std::as_const(bookings))
        ++held[booking.peer];
    // The values are counts per address, and most.key() is the address holding the most. An empty
    // list gives cend, which happens only when the cap is 0.
    const auto most = std::max_element(held.cbegin(), held.cend());
    // For example, the busiest holds 5 and the peer 3: 5 ≥ 3 + 2, so the busiest gives up one, the
    // peer's batch is booked and both hold 4. If the peer held 4, the batch is refused.
    if (most == held.cend() || *most < held.value(peer) + 2)
        return false;
    // The oldest booking of that address: bookings are in the order they were made.
    const QHostAddress busiest = most.key();
    bookings.removeAt(std::find_if(bookings.cbegin(), bookings.cend(),
                                   [&busiest](const Booking& booking) { return booking.peer == busiest; })
                      - bookings.cbegin());
    return true;
}

void PhoneLink::deliver(PhoneConnection* connection, const QHostAddress& peer, const QByteArray& payload) {
    // Frames are booked before decoding, so refused frames cost no decode, and frames that fail to
    // decode still count.
    if (!admitFrame(peer)) {
        qCDebug(lcLink) << "phone frame refused: too many from one address";
        connection->abandon();
        return;
    }
    // The connection may close while the payload decodes. QPointer turns to null then.
    const QPointer<PhoneConnection> target(connection);
    // Up to 4 MiB of JSON: decoded away from the GUI thread.
    WorkerPool::run([payload] {
        return PhoneNoteCodec::decode(payload);
    }).then(this, [this, target, peer](const std::optional<QList<PhoneNote>>& batch) { import(target, peer, batch); });
}

void PhoneLink::import(const QPointer<PhoneConnection>& target, const QHostAddress& peer,
                       const std::optional<QList<PhoneNote>>& batch) {
    // A frame that does not decode is answered, and counts for its address alone.
    if (batch && !admitBatch(peer, *batch)) {
        qCDebug(lcLink) << "phone batch refused: too many from one network";
        if (target)
            target->abandon();
        return;
    }
    // The inbox holds the batch from here on, within its own bounds.
    if (target)
        target->handedOn();
    // The inbox may answer after the link is gone. Its connection is then abandoned without a
    // receipt.
    const QPointer<PhoneLink> self(this);
    const auto answer = [self, target](PhoneInbox::Resolution resolution) {
        if (!self) {
            if (target)
                target->abandon();
            return;
        }
        switch (resolution.kind) {
        case PhoneInbox::Resolution::Kind::Accepted:
            // Accepted sends the imported count. Discarded sends a receipt with 0 imported and the
            // discarded flag set.
            self->reply(target, resolution.imported, false);
            break;
        case PhoneInbox::Resolution::Kind::Discarded:
            self->reply(target, 0, true);
            break;
        case PhoneInbox::Resolution::Kind::Dropped:
        case PhoneInbox::Resolution::Kind::NotKept:
            // The phone keeps its notes and sends them again.
            if (target)
                target->abandon();
            break;
        }
    };
    // The peer's address in text form goes with the batch to the inbox.
    m_inbox.importBatch(batch, PhoneInbox::Source::Phone, answer, peer.toString());
}

void PhoneLink::reply(const QPointer<PhoneConnection>& connection, int imported, bool discarded) {
    // Only a nonzero count that differs from the last one changes lastReceived. It is updated even
    // when the connection is gone and no receipt can be sent.
    if (imported >= 1 && imported != m_lastReceived) {
        m_lastReceived = imported;
        emit lastReceivedChanged();
    }
    if (connection)
        connection->sendReceipt(imported, discarded);
}
