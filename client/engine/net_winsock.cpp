// The socket layer on Windows Sockets 2. Error codes are WSAGetLastError's:
// 10053 aborted, 10054 reset, 10060 timed out, 10061 refused.
#include "net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstdint>

namespace net {
namespace {

// Windows handles, sockets among them, carry 32 significant bits (64-bit and
// 32-bit processes share them), so a socket fits the layer's int; -1 is
// INVALID_SOCKET.
SOCKET handleOf(int socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket)); }

int clampedLength(std::size_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

}  // namespace

int startLibrary() {
    WSADATA data;
    // WSAStartup returns its error code itself; WSAGetLastError needs the library.
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void stopLibrary() { WSACleanup(); }

int createTcpSocket(int* error) {
    SOCKET handle = ::socket(AF_INET, SOCK_STREAM, 0);
    if (handle == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return -1;
    }
    if (handle > static_cast<SOCKET>(INT_MAX)) {
        ::closesocket(handle);
        *error = WSAEMFILE;
        return -1;
    }
    BOOL on = TRUE;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return static_cast<int>(handle);
}

void closeSocket(int socket) {
    if (socket >= 0) ::closesocket(handleOf(socket));
}

bool parseDottedIPv4(const char* text, Ipv4Address* address) {
    unsigned long value = ::inet_addr(text);
    if (value == INADDR_NONE) return false;
    address->networkOrder = static_cast<std::uint32_t>(value);
    return true;
}

bool lookUpIPv4(const char* name, Ipv4Address* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address->networkOrder = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

namespace {

bool setBlocking(SOCKET handle, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(handle, FIONBIO, &nonBlocking) == 0;
}

// Waits for a connect under way to end. Windows tells a failed connect in the
// exception set, a made one in the write set.
int waitForConnect(SOCKET handle, int timeoutMs) {
    fd_set writeSet;
    fd_set failSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&failSet);
    FD_SET(handle, &writeSet);
    FD_SET(handle, &failSet);
    timeval wait{timeoutMs / 1000, timeoutMs % 1000 * 1000};
    int ready = ::select(0, nullptr, &writeSet, &failSet, &wait);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    if (FD_ISSET(handle, &writeSet)) return 0;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}

long sendOnce(SOCKET handle, const char* bytes, std::size_t count, int* error) {
    int sent = ::send(handle, bytes, clampedLength(count), 0);
    if (sent == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return -1;
    }
    return sent;
}

}  // namespace

int connectTo(int socket, Ipv4Address address, std::uint16_t port, int timeoutMs) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address.networkOrder;

    // Non-blocking only for the connect, so that it can be given up in time.
    SOCKET handle = handleOf(socket);
    if (!setBlocking(handle, false)) return WSAGetLastError();
    int error = 0;
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) error = waitForConnect(handle, timeoutMs);
    }
    setBlocking(handle, true);
    return error;
}

// Windows raises no signal on a send to a closed connection: the send just fails.
long sendBytes(int socket, const char* bytes, std::size_t count, int* error) {
    return sendOnce(handleOf(socket), bytes, count, error);
}

// Windows has no per-call flag for this: the socket itself becomes non-blocking, as
// the chat dialog's socket notices make it anyway (WSAAsyncSelect). That fails
// harmlessly once the notices are on: the socket is non-blocking already.
long sendWithoutWaiting(int socket, const char* bytes, std::size_t count, int* error) {
    SOCKET handle = handleOf(socket);
    setBlocking(handle, false);
    return sendOnce(handle, bytes, count, error);
}

bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }

int wouldBlockError() { return WSAEWOULDBLOCK; }

long receiveBytes(int socket, char* buffer, std::size_t cap, int* error) {
    int received = ::recv(handleOf(socket), buffer, clampedLength(cap), 0);
    if (received == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return -1;
    }
    return received;
}

bool isReadable(int socket) {
    if (socket < 0) return false;
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(handleOf(socket), &readSet);
    timeval zero{0, 0};
    // The first argument is ignored by Windows; a handle that is no socket fails.
    return ::select(0, &readSet, nullptr, nullptr, &zero) == 1;
}

bool isBrokenOnReceive(int error) { return error == WSAECONNABORTED || error == WSAECONNRESET; }

bool isBrokenOnSend(int error) { return isBrokenOnReceive(error); }

bool isUnreachable(int error) { return error == WSAETIMEDOUT || error == WSAECONNREFUSED; }

}  // namespace net
