/*
 * Judges who holds the far end of a local connection by looking the socket pair up in the
 * platform's process table and comparing the owner's account with this user's.
 */
#include "engine/FarEnd.h"

#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/UserAccount.h"

#include <QAbstractSocket>

namespace FarEnd {

Holder of(const QAbstractSocket& connection) {
    // Both ends share address and port, so a lookup would find only this socket; it is sorted out
    // first.
    if (connection.localPort() == connection.peerPort() && connection.localAddress() == connection.peerAddress())
        return Holder::Itself;
    const Platform& platform = Platform::current();
    if (!platform.processTable || !platform.userAccount)
        return Holder::NotThisAccount;
    const std::optional<ProcessTable::ConnectionEnd> end = platform.processTable->connectionEnd(
        {connection.peerAddress(), connection.peerPort()}, {connection.localAddress(), connection.localPort()});
    if (!end)
        return Holder::NotThisAccount;
    // A zero socket is a connection still queued at the listener, so the account shown for it is
    // not used.
    if (end->socket == 0)
        return Holder::NotTakenYet;
    return end->account == platform.userAccount->id() ? Holder::ThisAccount : Holder::NotThisAccount;
}

} // namespace FarEnd
