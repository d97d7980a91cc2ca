// Winsock 2 must come before windows.h.
#include <winsock2.h>

#include "socket_events.h"

#include <cstdint>

namespace {

SOCKET handleOf(int socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket)); }

}  // namespace

bool watchSocket(HWND window, UINT message, int socket) {
    if (socket < 0) return false;
    return WSAAsyncSelect(handleOf(socket), window, message, FD_READ | FD_WRITE | FD_CLOSE) == 0;
}

void stopWatchingSocket(HWND window, int socket) {
    if (socket >= 0) WSAAsyncSelect(handleOf(socket), window, 0, 0);
}

bool isEndOfConnection(LPARAM lParam) { return WSAGETSELECTEVENT(lParam) == FD_CLOSE; }

bool isRoomToSend(LPARAM lParam) { return WSAGETSELECTEVENT(lParam) == FD_WRITE; }

LPARAM dataWaitingNotice() { return WSAMAKESELECTREPLY(FD_READ, 0); }
