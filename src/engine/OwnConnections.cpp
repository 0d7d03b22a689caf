/*
 * Tells whether the only connections from a port are held by this process, and waits until that
 * stops being so or a time limit passes before running a start callback.
 */
#include "engine/OwnConnections.h"

#include "platform/Platform.h"
#include "platform/ProcessTable.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace OwnConnections {

bool holdOnly(quint16 port) {
    const ProcessTable* processes = Platform::current().processTable;
    // Without a process table this returns false, so whenLetGo() starts at once.
    return processes && holdOnly(*processes, QCoreApplication::applicationPid(), port);
}

bool holdOnly(const ProcessTable& processes, qint64 ownPid, quint16 port) {
    const QList<ProcessTable::ConnectionEnd> sockets = processes.connectionsFrom(port);
    // No connections at all yields false; otherwise every end needs a nonzero socket held by
    // ownPid.
    return !sockets.isEmpty()
           && std::all_of(sockets.cbegin(), sockets.cend(),
                          [&processes, ownPid](const ProcessTable::ConnectionEnd& end) {
                              return end.socket != 0 && processes.holds(qint32(ownPid), end.socket);
                          });
}

namespace {

void lookUntil(quint16 port, QObject* context, std::chrono::steady_clock::time_point deadline,
               const std::function<void()>& start) {
    // The check runs before any wait, so a port not held only by this process starts immediately.
    if (std::chrono::steady_clock::now() >= deadline || !holdOnly(port)) {
        start();
        return;
    }
    // The timer belongs to context, so if context is destroyed first, start never runs.
    QTimer::singleShot(kLookInterval, context,
                       [port, context, deadline, start] { lookUntil(port, context, deadline, start); });
}

} // namespace

void whenLetGo(quint16 port, QObject* context, std::function<void()> start) {
    // The deadline is fixed once here and carried through every retry.
    lookUntil(port, context, std::chrono::steady_clock::now() + kPatience, start);
}

} // namespace OwnConnections
