#include "support/ResetClose.h"

#include <QAbstractSocket>

#include <sys/socket.h>

void abortWithReset(QAbstractSocket& socket) {
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor != -1) {
        // Closed with no time to linger: the kernel resets the connection.
        const linger immediately{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    }
    socket.abort();
}
