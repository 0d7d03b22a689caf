#pragma once

#include "phonelink/PhoneConnection.h"
#include "phonelink/PhoneNote.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class Defaults;
class PhoneInbox;
class PhoneListener;
class ServiceAdvertiser;

// Lets the companion phone app hand over notes: a TCP listener announced on
// the local network, one framed batch in per connection, one framed receipt out
// ({"ok":true,"imported":n,"discarded":b}), then the connection closes. A
// connection whose frame cannot be read, whose batch was replaced by another
// waiting batch, or whose notes the inbox did not keep (its file could not
// take them, or it had no room), is closed without a receipt: the phone keeps
// its notes and sends them again. Connections and buffered bytes
// are limited in all, per peer address and per network (/24 for IPv4, /64 for
// IPv6), so that no one device on the network can keep the others out; the
// phone's id travels in clear, so anyone who saw a batch can send as the phone,
// and the limits alone keep every sender within bounds. A newcomer is never
// turned away because others fill a limit: at a limit of connections, or of
// bytes over all or for a network, a connection within it still without a
// whole frame is closed to make room, taken from the address holding most
// there and, of its connections, the one whose bytes came slowest lately, so
// that a phone whose frame keeps coming keeps its place beside connections
// that only wait or trickle; only a frame past its own address's share of
// bytes is closed itself. The address a trusted phone last delivered from
// keeps a connection and a frame's bytes within its network and over all that
// others cannot take. A connection and its frame's bytes count until its batch
// is handed to the inbox, which bounds what it keeps (batches from phones not
// trusted wait for the user's answer in a bounded line, one for each address),
// so that batches waiting for that answer keep no one's connection or bytes
// out. A connection whose receipt is out holds no place: it waits a while for
// the peer to close, and the ones answered first are closed when too many
// wait. A listener that cannot accept (the program is out of descriptors)
// pauses, is not reported as advertising, and listens again after a back-off.
// Frames are taken at most so many a minute from one address, whether they
// decode or not, and are decoded on the thread pool; batches that decode are
// also counted for their network, and past its share only a batch from a
// trusted phone is taken, or one from an address that sent at least two fewer
// of them than another address of the network, which gives up one to it: so
// what other addresses send never shuts the user's phone out, nor a phone
// being paired. The listener's port is one the system picks, never one of the
// engine's servers. GUI thread only.
class PhoneLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAdvertising READ isAdvertising NOTIFY isAdvertisingChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int lastReceived READ lastReceived NOTIFY lastReceivedChanged)
public:
    static inline const QString kEnabledKey = QStringLiteral("phoneLinkEnabled");
    static inline const QString kServiceType = QStringLiteral("_quorvane._tcp");

    struct Limits {
        PhoneConnection::Limits connection;
        // Connections open at once and not yet answered. At a connection
        // limit one within it that has not delivered a whole frame is closed
        // for the newcomer: of the address with most connections there, the
        // slowest lately; when every one has its frame, the newcomer is
        // closed at once.
        int maxConnections = 64;
        // Connections open at once from one address.
        int maxConnectionsPerPeer = 8;
        // Answered connections waiting for their peer to close; past this the
        // one accepted first is closed.
        int maxAnsweredConnections = 64;
        // Frame bytes held over all connections, counted as they arrive and
        // until the batch they carry is handed to the inbox. At this limit
        // and the network's, a connection that holds bytes but no whole frame
        // is closed for the bytes: of the address holding most there, the
        // slowest lately; the one asking itself when that is it.
        qsizetype maxBufferedBytes = qsizetype(16) * 1024 * 1024;
        // Frame bytes held for one address: its largest frame. A connection
        // that would go past it is closed without a receipt. Also the bytes
        // kept for the trusted phone's address within its network and over all.
        qsizetype maxBufferedBytesPerPeer = FrameReader::kHeaderSize + qsizetype(FrameReader::kMaxLength);
        // The same for one network (prefixOf): a device with many addresses
        // (IPv6 privacy addresses, aliases) holds at most its network's share.
        int maxConnectionsPerPrefix = 16;
        qsizetype maxBufferedBytesPerPrefix = 2 * (FrameReader::kHeaderSize + qsizetype(FrameReader::kMaxLength));
        // Frames taken from one address in a window, whether or not they
        // decode, and batches that decoded from one network. A frame past its
        // address's share is closed without a receipt, unread (the phone keeps
        // its notes); so is a batch past its network's share unless it comes
        // from a trusted phone (PhoneInbox::fromKnownPhone), which what others
        // sent never shuts out, or from an address with at least two fewer
        // batches in the window than another of the network, whose oldest
        // passes to it.
        int maxBatchesPerPeer = 60;
        int maxBatchesPerPrefix = 120;
        std::chrono::milliseconds batchWindow{60'000};
        // After an accept that failed for want of resources (out of
        // descriptors), the first wait before listening again; each failure
        // in a row doubles it, up to the longest.
        std::chrono::milliseconds acceptBackoff{1000};
        std::chrono::milliseconds longestAcceptBackoff{30'000};
    };

    // "phoneLinkEnabled"; anything but a stored Boolean counts as on.
    static bool isEnabled(const Defaults& defaults);
    // The network `peer` belongs to for the limits: its /24 for IPv4, its /64
    // for IPv6, the host bits zero.
    static QHostAddress prefixOf(const QHostAddress& peer);

    // A link that feeds `inbox`, listens on `address` and announces itself
    // through `advertiser` (none: not announced).
    PhoneLink(PhoneInbox& inbox, ServiceAdvertiser* advertiser, QHostAddress address, Limits limits,
              QObject* parent = nullptr);
    ~PhoneLink() override;

    // Starts listening on a port the system picks, unless a listener exists.
    void start();
    // Stops listening and announcing; open connections close. `lastError` stays.
    void stop();

    bool isAdvertising() const { return m_advertising; }
    std::optional<QString> lastError() const { return m_lastError; }
    int lastReceived() const { return m_lastReceived; }
    // The listening port; 0 while stopped.
    quint16 port() const;
    // Connections open now, the answered ones waiting for their peer included.
    int openConnections() const { return int(m_connections.size()); }

signals:
    void isAdvertisingChanged();
    void lastErrorChanged();
    void lastReceivedChanged();

private:
    // A connection open now, in the order they were accepted.
    struct Open {
        PhoneConnection* connection;
        QHostAddress peer;
    };

    // The connections kept for the trusted phone's address.
    static constexpr qsizetype kPhoneConnections = 1;

    // A frame or a batch taken from `peer` at `at`, within a window.
    struct Booking {
        QHostAddress peer;
        std::chrono::steady_clock::time_point at;
    };
    using Bookings = QHash<QHostAddress, QList<Booking>>;

    // What a limit counts: connections not yet answered, or the frame bytes they hold.
    enum class Measure { Connections, Bytes };

    // One limit a connection falls under: its address's, its network's or the link's.
    struct Bound {
        enum class Scope { Address, Network, Link };
        Scope scope;
        // The address or the network; null for the link.
        QHostAddress key;
        int maxConnections;
        qsizetype maxBytes;

        bool covers(const QHostAddress& peer) const;
        qsizetype max(Measure measure) const { return measure == Measure::Connections ? maxConnections : maxBytes; }
    };

    // What is asked within a bound: a newcomer's connection, or bytes more for
    // a connection reading its frame.
    struct Ask {
        QHostAddress peer;
        Measure measure;
        qsizetype amount;
        const PhoneConnection* reader = nullptr;
    };

    void accept(int descriptor);
    // The limits a connection from `peer` falls under, narrowest first.
    std::array<Bound, 3> boundsOf(const QHostAddress& peer) const;
    // What `open` counts for `measure`: nothing once its batch is handed
    // on or it is answered.
    static qsizetype usage(const Open& open, Measure measure);
    // The place kept for the trusted phone's address within its network and over all.
    qsizetype keptForPhone(Measure measure) const;
    // Whether `ask` fits within `bound` beside what the connections there
    // hold, and beside the place kept for the trusted phone when it is another's.
    bool fits(const Bound& bound, const Ask& ask) const;
    // The connection to close so that `ask` fits within `bound`: one still
    // reading its frame, of the address holding most there (the trusted
    // phone's kept place not counted), the slowest lately; null when none is
    // left. May be `ask.reader` itself.
    PhoneConnection* toClose(const Bound& bound, const Ask& ask) const;
    // Closes connections until `ask` fits within `bound`; false when it
    // cannot, or when the one to close is the one asking.
    bool makeRoom(const Bound& bound, const Ask& ask);
    // Whether a newcomer from `peer` gets a place, others closed for it.
    bool admitConnection(const QHostAddress& peer);
    // Whether `reader`, from `peer`, may hold `bytes` more; a frame past its
    // address's share is refused, and others are closed where they fill the
    // network's or the link's.
    bool reserve(const PhoneConnection* reader, const QHostAddress& peer, qsizetype bytes);
    // Closes the answered connections accepted first while more than their limit wait.
    void closeSurplusAnswered();
    // A listener on `m_address` at a port the system picks that is no engine
    // port; none when listening failed, with the reason in `error`.
    std::unique_ptr<PhoneListener> listenAwayFromEnginePorts(QString& error);
    void acceptFailed(QAbstractSocket::SocketError error);
    void resumeAccepting();
    // Whether another frame from `peer` fits in its address's window; books
    // it there when it does.
    bool admitFrame(const QHostAddress& peer);
    // Whether `batch`, decoded from `peer`, fits in its network's window, comes
    // from a trusted phone, or gets a batch given up to it (giveUpOneTo); books
    // it there when it is taken. A trusted phone's `peer` is the address whose
    // place is kept from then on.
    bool admitBatch(const QHostAddress& peer, const QList<PhoneNote>& batch);
    // Of `bookings`, a network's, removes the oldest of the address that holds
    // most, when that is at least two more than `peer` holds; whether it did.
    static bool giveUpOneTo(QList<Booking>& bookings, const QHostAddress& peer);
    void deliver(PhoneConnection* connection, const QHostAddress& peer, const QByteArray& payload);
    void import(const QPointer<PhoneConnection>& target, const QHostAddress& peer,
                const std::optional<QList<PhoneNote>>& batch);
    void reply(const QPointer<PhoneConnection>& connection, int imported, bool discarded);
    void refreshState();
    void setLastError(std::optional<QString> error);

    PhoneInbox& m_inbox;
    ServiceAdvertiser* m_advertiser;
    QHostAddress m_address;
    Limits m_limits;
    std::unique_ptr<PhoneListener> m_listener;
    // Set while the listener waits out an accept failure; the next wait.
    QTimer m_acceptRetry;
    std::chrono::milliseconds m_nextBackoff{0};
    QList<Open> m_connections;
    // Where a batch from a trusted phone last came from: its place is kept.
    std::optional<QHostAddress> m_phoneAddress;
    // When the frames of the current window came from each address, and the
    // batches that decoded from each network, oldest first.
    Bookings m_peerFrames;
    Bookings m_prefixBatches;
    bool m_advertising = false;
    std::optional<QString> m_lastError;
    int m_lastReceived = 0;
};
