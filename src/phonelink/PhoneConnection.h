#pragma once

#include "phonelink/ArrivalPace.h"
#include "phonelink/FrameReader.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QSocketNotifier;

// One accepted phone connection on a plain socket descriptor: reads one frame,
// hands it on, sends one receipt and closes. POSIX calls rather than
// QTcpSocket, because a phone may close its sending side right after the frame
// and wait for the receipt, which QTcpSocket would take for a full close.
// GUI thread; owns and closes the descriptor.
class PhoneConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // From the accept to the last byte of the frame.
        std::chrono::milliseconds readDeadline{30'000};
        // From the frame to the receipt (the user's answer about an unknown phone).
        std::chrono::milliseconds replyDeadline{600'000};
        // After the receipt: how long the peer may take to close before we do.
        std::chrono::milliseconds linger{2'000};
    };

    // Asks the link whether n more bytes of frame may be held, counted as
    // they arrive (never from the length a header announces); the link counts
    // what each connection holds through held() until it hands the frame on.
    using Budget = std::function<bool(qsizetype)>;

    PhoneConnection(int descriptor, Limits limits, Budget budget, QObject* parent = nullptr);
    ~PhoneConnection() override;

    // Sends the framed receipt, ends our side and closes once the peer has closed
    // or the linger time passed. Only once; nothing after the connection closed.
    void sendReceipt(int imported, bool discarded);
    // Closes without a receipt, or, once answered, without waiting longer for
    // the peer's close.
    void abandon();
    // The frame is no longer held here: the link has handed what it carried
    // on, and whoever holds it now bounds it and the connection's wait.
    void handedOn() {
        m_reserved = 0;
        m_handedOn = true;
    }
    bool isHandedOn() const { return m_handedOn; }
    // Whether the whole frame has come in (it may since have been answered).
    bool hasFrame() const { return m_reader.state() == FrameReader::State::Complete; }
    // Whether the whole receipt has been handed to the system: the connection
    // only waits for the peer to close.
    bool isAnswered() const { return m_lingering; }
    // The frame bytes granted by the budget and held now: none once handed
    // on, answered or closed.
    qsizetype held() const { return m_reserved; }
    // How fast the frame's bytes have come in lately (ArrivalPace::weight).
    double pace(std::chrono::steady_clock::time_point at) const { return m_pace.weight(at); }

signals:
    // The complete payload; reading has stopped.
    void frameRead(const QByteArray& payload);
    // The receipt is handed to the system (isAnswered).
    void answered();
    // The descriptor was closed; the link deletes the connection later.
    void closed();

private:
    void readSome();
    void writeSome();
    // After the receipt: reads and drops what the peer still sends, and closes
    // once it has closed.
    void waitForPeer();
    // Reads and drops what the peer sent, at most so much.
    void discardPending();
    void closeNow();

    int m_descriptor;
    Limits m_limits;
    Budget m_budget;
    FrameReader m_reader;
    qsizetype m_reserved = 0;
    ArrivalPace m_pace{ArrivalPace::Clock::now()};
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_deadline;
    QByteArray m_outgoing;
    bool m_handedOn = false;
    bool m_replied = false;
    bool m_lingering = false;
};
