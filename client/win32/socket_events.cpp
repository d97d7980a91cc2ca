// Winsock 2 must come before windows.h.
#include <winsock2.h>

#include "socket_events.h"

namespace {

SOCKET handleOf(net::Socket socket) { return static_cast<SOCKET>(socket); }

}   // namespace

bool watchSocket(HWND window, UINT message, net::Socket socket) {
    if (socket == net::NO_SOCKET) return false;
    return WSAAsyncSelect(handleOf(socket), window, message, FD_READ | FD_WRITE | FD_CLOSE) == 0;
}

void stopWatchingSocket(HWND window, net::Socket socket) {
    // An event mask of 0 cancels the notices; one already posted to the window can still arrive
    // afterwards.
    if (socket != net::NO_SOCKET) WSAAsyncSelect(handleOf(socket), window, 0, 0);
}

bool isEndOfConnection(LPARAM lParam) { return WSAGETSELECTEVENT(lParam) == FD_CLOSE; }

bool isRoomToSend(LPARAM lParam) { return WSAGETSELECTEVENT(lParam) == FD_WRITE; }

// Builds the lParam of an FD_READ notice without an error, so isEndOfConnection and isRoomToSend
// both answer false to it.
LPARAM dataWaitingNotice() { return WSAMAKESELECTREPLY(FD_READ, 0); }
