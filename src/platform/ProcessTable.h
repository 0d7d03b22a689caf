#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// The processes of this machine as the kernel lists them: who listens on a
// local TCP port, who holds the far end of a connection, what a process was
// started as and when, whether it still runs, and ending one. A look reads
// the kernel's tables; it starts no program. Any thread; every call is a
// fresh look, so two calls may see different moments. A process id alone may
// name a later process once the first has ended: the id with its start time
// names one process.
class ProcessTable {
public:
    // A listening socket and the process holding it.
    struct Listener {
        qint32 pid = 0;
        // The kernel's identifier (inode) of the listening socket.
        quint64 socket = 0;

        bool operator==(const Listener&) const = default;
    };
    // An address and a TCP port.
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    // The socket at one end of a TCP connection and the account owning it.
    struct ConnectionEnd {
        // The kernel's identifier (inode) of the socket: 0 while no process
        // holds it, as for a connection still waiting in a listener's queue
        // or one already closed. The account of such a socket tells nothing
        // of who will take it (the kernel reports 0, or the listener's).
        quint64 socket = 0;
        quint32 account = 0;

        bool operator==(const ConnectionEnd&) const = default;
    };

    virtual ~ProcessTable() = default;

    // The process listening on TCP `port` of a loopback or any-address socket,
    // IPv4 or IPv6: the lowest process id holding one of the port's listening
    // sockets, among the processes whose descriptors this user may read, and
    // that socket. Nothing when no socket listens on the port or no readable
    // process holds one.
    virtual std::optional<Listener> listener(quint16 port) const = 0;
    // The accounts (user ids) owning the sockets that listen on TCP `port`,
    // IPv4 or IPv6, each once: the kernel's socket tables show them whoever
    // holds the sockets. Empty when no socket listens on the port.
    virtual QList<quint32> listenerAccounts(quint16 port) const = 0;
    // The socket of a TCP connection on this machine whose own address and
    // port are `local` and whose peer is `peer`, IPv4 or IPv6 (an IPv4
    // connection taken by an IPv6 socket too). Nothing when no such socket
    // exists or the kernel's tables cannot be read.
    virtual std::optional<ConnectionEnd> connectionEnd(const Endpoint& local, const Endpoint& peer) const = 0;
    // The sockets, listening ones aside, whose own TCP port is `port`, IPv4
    // or IPv6: connections made from it (also those closed and waiting out
    // their end, which no process holds) and sockets bound to it. A server
    // cannot bind the port while one of them is there. Empty when there is
    // none or the kernel's tables cannot be read.
    virtual QList<ConnectionEnd> connectionsFrom(quint16 port) const = 0;
    // Whether process `pid` holds the socket `socket`. False when the process
    // is gone or its descriptors cannot be read.
    virtual bool holds(qint32 pid, quint64 socket) const = 0;
    // The full command line of process `pid` (its arguments joined by spaces),
    // trimmed. Nothing when the process is gone, its command line cannot be
    // read, is not UTF-8, or is empty.
    virtual std::optional<QString> commandLine(qint32 pid) const = 0;
    // When process `pid` started, in clock ticks after boot. Nothing when the
    // process is gone or cannot be read.
    virtual std::optional<quint64> startTime(qint32 pid) const = 0;
    // Whether process `pid` runs. A process that has ended but not yet been
    // collected by its parent counts as gone: it holds no port and can do
    // nothing more. False for a process this user may not signal, and for an
    // id of 0 or below.
    virtual bool isAlive(qint32 pid) const = 0;
    // Asks process `pid` to end (it may refuse or take its time). Does
    // nothing when the process is gone, this user may not signal it, or `pid`
    // is 0 or below (never a process group).
    virtual void terminate(qint32 pid) = 0;
    // Ends process `pid` outright. Does nothing in the cases terminate() skips.
    virtual void kill(qint32 pid) = 0;
};
