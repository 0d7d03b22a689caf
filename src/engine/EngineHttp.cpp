#include "engine/EngineHttp.h"

#include "engine/EngineKey.h"
#include "engine/FarEnd.h"
#include "engine/ForeignListener.h"
#include "engine/LoopbackExchange.h"
#include "support/ResetClose.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

namespace EngineHttp {

namespace {

using namespace std::chrono_literals;

// Longer than any connection to a listening local engine takes; a server
// too stuck to complete one is given up on as having gone.
constexpr int kConnectWait = 200;
// How long a connection may wait in the listener's queue before the request
// is given up with nothing sent. The engine's own server takes one up within
// 0.1 ms as a rule and within 20 ms while it transcribes; the longest wait
// seen on a machine busy building was 94 ms.
constexpr std::chrono::milliseconds kTakeUpWait = 1s;
// A server takes a connection up within a few turns of the event loop: the
// far end is looked at again at every turn at first, then every millisecond,
// then less often.
constexpr std::chrono::milliseconds kLookEveryTurn = 2ms;
constexpr std::chrono::milliseconds kLookEveryMillisecond = 50ms;
constexpr std::chrono::milliseconds kLateLookInterval = 10ms;

std::chrono::milliseconds nextLook(std::chrono::milliseconds waited) {
    if (waited < kLookEveryTurn)
        return 0ms;
    return waited < kLookEveryMillisecond ? 1ms : kLateLookInterval;
}

HttpAnswer failedTransport(const QString& why) {
    HttpAnswer answer;
    answer.transportFailed = true;
    answer.error = why;
    return answer;
}

HttpAnswer cancelled() { return failedTransport(QStringLiteral("The request was cancelled.")); }

HttpAnswer heldByAnotherAccount(quint16 port) {
    HttpAnswer answer = failedTransport(ForeignListener::message(port));
    answer.heldByAnotherAccount = true;
    return answer;
}

// What a connection joined to itself tells: the same as a refusal.
HttpAnswer nothingListens(quint16 port) {
    return failedTransport(QStringLiteral("Nothing listens on port %1.").arg(port));
}

HttpAnswer unanswered(const QString& why) {
    HttpAnswer answer = failedTransport(why);
    answer.unanswered = true;
    return answer;
}

// A connection that no process took up in time: another account's listener
// that never takes connections, or a server of our own too busy or stopped.
HttpAnswer notTakenUp(quint16 port) {
    if (ForeignListener::holds(port))
        return heldByAnotherAccount(port);
    return unanswered(QStringLiteral("The engine did not take up the connection."));
}

} // namespace

QFuture<HttpAnswer> send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, int timeoutMs,
                         const CancelToken& cancel) {
    if (cancel.isCancelled())
        return QtFuture::makeReadyFuture(cancelled());
    const QUrl url = request.url();
    if (url.scheme() != QStringLiteral("http") || url.host().isEmpty())
        return QtFuture::makeReadyFuture(
            failedTransport(QStringLiteral("Not a local HTTP address: ") + url.toString()));
    const quint16 port = quint16(url.port(80));
    // A port where another account listens is not even connected to.
    if (ForeignListener::holds(port))
        return QtFuture::makeReadyFuture(heldByAnotherAccount(port));
    EngineKey::sign(request);

    auto promise = std::make_shared<QPromise<HttpAnswer>>();
    promise->start();
    auto* socket = new QTcpSocket(QCoreApplication::instance());
    if (timeoutMs <= 0)
        timeoutMs = request.transferTimeout();
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(timeoutMs);
    const auto active = [idle, timeoutMs] {
        if (timeoutMs > 0)
            idle->start();
    };
    // The far end is looked at again by this timer until it is taken up.
    auto* looks = new QTimer(socket);
    looks->setSingleShot(true);
    looks->setTimerType(Qt::PreciseTimer);
    auto reader = std::make_shared<LoopbackExchange::AnswerReader>(verb == "HEAD");
    auto settled = std::make_shared<bool>(false);
    // Whether the far end was found to be of this account and the request sent.
    auto sent = std::make_shared<bool>(false);
    const auto finish = [socket, idle, looks, promise, settled](const HttpAnswer& answer) {
        if (std::exchange(*settled, true))
            return;
        promise->addResult(answer);
        promise->finish();
        idle->stop();
        looks->stop();
        socket->disconnect();
        // Its own port may be one a server of the program is about to take.
        abortWithReset(*socket);
        socket->deleteLater();
    };
    const auto closed = [socket, reader, sent, finish] {
        // What a far end not judged to be ours sent is not taken.
        if (!*sent) {
            finish(failedTransport(QStringLiteral("The server closed the connection without answering.")));
            return;
        }
        reader->append(socket->readAll());
        finish(*reader->answer(true));
    };

    // Nothing is sent before a process of this account has taken up the
    // connection's far end; until one has, the far end is looked at again.
    auto waited = std::make_shared<QElapsedTimer>();
    const auto judge = [socket, looks, waited, sent, active, finish, port,
                        bytes = LoopbackExchange::requestBytes(request, verb, body)] {
        if (*sent)
            return;
        switch (FarEnd::of(*socket)) {
        case FarEnd::Holder::ThisAccount:
            *sent = true;
            looks->stop();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->write(bytes);
            // Out now rather than at the next turn of the event loop.
            socket->flush();
            active();
            return;
        case FarEnd::Holder::NotThisAccount:
            finish(heldByAnotherAccount(port));
            return;
        case FarEnd::Holder::Itself:
            // Closed at once: it holds the port a server of ours may be about to take.
            finish(nothingListens(port));
            return;
        case FarEnd::Holder::NotTakenYet:
            break;
        }
        const std::chrono::milliseconds elapsed(waited->elapsed());
        if (elapsed >= kTakeUpWait)
            finish(notTakenUp(port));
        else
            looks->start(nextLook(elapsed));
    };
    QObject::connect(looks, &QTimer::timeout, socket, judge);
    QObject::connect(socket, &QTcpSocket::connected, socket, [waited, judge] {
        waited->start();
        judge();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, active);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reader, sent, active, judge, finish] {
        // Bytes come only from a far end someone has taken up: judged at once.
        judge();
        if (!*sent)
            return;
        reader->append(socket->readAll());
        active();
        if (const std::optional<HttpAnswer> answer = reader->answer(false))
            finish(*answer);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, closed);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [socket, closed, finish](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             closed();
                         else
                             finish(failedTransport(socket->errorString()));
                     });
    QObject::connect(idle, &QTimer::timeout, socket, [socket, reader, finish] {
        const QString why = QStringLiteral("The request timed out.");
        const bool silent = socket->state() == QAbstractSocket::ConnectedState && !reader->hasReceived();
        finish(silent ? unanswered(why) : failedTransport(why));
    });
    // Queued, so that the answer never arrives inside the caller's cancel().
    cancel.onCancel(socket, [socket, finish] {
        QMetaObject::invokeMethod(
            socket, [finish] { finish(cancelled()); }, Qt::QueuedConnection);
    });
    active();
    socket->connectToHost(url.host(), port);
    // A connection to the engine on this computer is made at once: waiting
    // for it here sends the request now instead of after whatever the caller
    // does before the event loop turns again.
    socket->waitForConnected(kConnectWait);
    return promise->future();
}

} // namespace EngineHttp
