// Readiness of the client's socket as window messages (WSAAsyncSelect): the chat
// dialog sleeps in its message loop until data or the end of the connection waits.
#pragma once

#include "net.h"

#include <windows.h>

// Posts `message` to `window` whenever data can be received on `socket` (FD_READ),
// once when the connection has ended (FD_CLOSE), and when the socket has room again
// after a send that would have waited (FD_WRITE); lParam tells which. The socket
// becomes non-blocking. Returns false when the socket cannot be watched.
bool watchSocket(HWND window, UINT message, net::Socket socket);

// No more messages for `socket`.
void stopWatchingSocket(HWND window, net::Socket socket);

// Whether one such message tells the end of the connection.
bool isEndOfConnection(LPARAM lParam);

// Whether one such message tells of room to send.
bool isRoomToSend(LPARAM lParam);

// The lParam of a message that tells of data to receive.
LPARAM dataWaitingNotice();
