#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

class ProcessTable;
class QObject;

// Whether the sockets that keep a server of the program from binding its port
// are only the program's own connections. The kernel gives any connection a
// free port of its range for outgoing connections as its own end, the engine's
// ports among them, so a request to another server of the program, or one the
// kernel joined to itself, can hold the port a moment before its server
// starts; such a connection ends by itself, and the start can wait for it.
// Any thread.
namespace OwnConnections {

// True when sockets other than listening ones have `port` as their own and
// this process holds every one of them. False when there are none, when one
// is held by another process or by none (a connection closed and waiting out
// its end), and without the platform's process table.
bool holdOnly(quint16 port);
// The same with `processes` and this process's id `ownPid`.
bool holdOnly(const ProcessTable& processes, qint64 ownPid, quint16 port);

// How often whenLetGo() looks again, and how long it waits at most: longer
// than a request to a server of the program takes as a rule.
inline constexpr std::chrono::milliseconds kLookInterval{50};
inline constexpr std::chrono::milliseconds kPatience{15000};
// Calls `start` once the program's own connections no longer hold `port`
// (at once when they do not), or once kPatience has passed; on `context`'s
// thread, and not after `context` has gone.
void whenLetGo(quint16 port, QObject* context, std::function<void()> start);

} // namespace OwnConnections
