#pragma once

class QAbstractSocket;

// Who holds the far end of a connection this program made to a server on this
// computer: the kernel's socket whose own address and port are the server's
// and whose peer is the connection's own address and port. Only a socket that
// a process has taken up (accepted) tells its account; while the connection
// still waits in the listener's queue nobody can be judged, whatever account
// the kernel shows for it (0, or the listener's), and so a waiting one is
// never this program's, not even when the program runs as account 0. A look
// is a lookup in the kernel's table of connections. Any thread.
namespace FarEnd {

enum class Holder {
    // A process of this program's account took the connection.
    ThisAccount,
    // A process of another account took it, or the kernel knows no such
    // socket: nothing may be sent.
    NotThisAccount,
    // No process has taken it up yet (or its taker has already closed it).
    NotTakenYet,
    // The connection is joined to itself: its own address and port are its
    // peer's. The kernel makes one when nothing listens on a port that is also
    // in its range for outgoing connections (a simultaneous open); its far end
    // is the connection's own socket, and no server is there.
    Itself,
};

// The holder of `connection`'s far end, asked of the platform's process table
// and judged against the account of the program's own user; without either
// of them, not this account's. A connection joined to itself is told apart
// before anything is asked.
Holder of(const QAbstractSocket& connection);

} // namespace FarEnd
