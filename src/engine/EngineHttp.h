#pragma once

#include "engine/CancelToken.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>

// What came back from one request to a local engine server.
struct HttpAnswer {
    // The HTTP status, or -1 when the answer was not HTTP or there was none.
    int status = -1;
    QByteArray body;
    // No answer at all: refused, timed out, connection lost, or cancelled.
    bool transportFailed = false;
    // The description of a failed request; empty otherwise.
    QString error;
    // Nothing was sent: a socket of another account listens on the port or
    // took up the connection.
    bool heldByAnotherAccount = false;
    // The connection was made but nothing came back before the time-out, or
    // no process of this account took it up in time (a server busy or
    // stopped): a transport failure.
    bool unanswered = false;
};

// The one road to the engine's loopback servers: every request to an engine
// port goes through here, and nothing else writes this run's engine key
// (EngineKey). One connection per request, sent as LoopbackExchange describes
// so that no request waits on a delayed ACK, and ended with a reset, which
// leaves none of this machine's ports taken after it (abortWithReset). Nothing is sent before the far
// end of the connection is known to be held by a process of this program's
// account (FarEnd): while no process has taken it up the far end is looked at
// again, on timers, for a bounded time; one of another account, or none,
// gets nothing and the connection is closed. A connection the kernel joined
// to itself, for want of a listener, is closed at once and answers as a
// refused one: nothing listens there. A port where a socket of another
// account listens (ForeignListener) is not even connected to. Call from the
// GUI thread; the answers arrive there.
namespace EngineHttp {

// Sends `verb` with `body`; a time-out (the longest wait with nothing sent or
// received) of 0 keeps the request's own transfer time-out. When
// `cancel` is cancelled before the answer, the request is aborted (or never
// sent) and the answer is a transport failure "The request was cancelled.";
// the abort runs from the event loop, never inside cancel().
QFuture<HttpAnswer> send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body = {},
                         int timeoutMs = 0, const CancelToken& cancel = {});

} // namespace EngineHttp
