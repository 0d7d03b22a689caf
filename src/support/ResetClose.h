#pragma once

class QAbstractSocket;

// Ends `socket`'s connection with a reset rather than an orderly close, so it
// leaves nothing on this machine behind it: the side that closes a TCP
// connection first in order keeps its address and port taken for a minute
// (TIME_WAIT), and a server of the program could not bind that port
// meanwhile. What was not yet sent or read is dropped. The socket's thread.
void abortWithReset(QAbstractSocket& socket);
