// Windows Sockets 2 must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "socket_calls.h"

#include <cstdint>

namespace test_socket {

namespace {

// SOCKET is unsigned and as wide as a pointer. Going through the signed intptr_t keeps the sign,
// so -1 becomes all ones, which is INVALID_SOCKET.
SOCKET handleOf(int socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket)); }

// The library stays started for the whole test program.
void startLibrary() {
    // A static local is initialised once, on the first call, even when several threads arrive
    // together. A failed start is not tried again; the socket calls after it then fail themselves.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

timeval timeOf(std::chrono::milliseconds limit) {
    // Whole seconds, then the rest in microseconds: 2500 ms gives 2 and 500 * 1000 = 500000.
    return timeval{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000 * 1000)};
}

}   // namespace

int open() {
    startLibrary();
    // The leading :: is needed, because the new variable's name already hides the function in its
    // own initialiser.
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    return socket == INVALID_SOCKET ? NONE : static_cast<int>(socket);
}

// Port 0 lets the system choose a free port, which boundPort then tells. The exclusive option has
// to be set before bind to have its effect.
bool bindLoopback(int socket, int port, bool exclusive) {
    if (exclusive) {
        BOOL on = TRUE;
        setsockopt(handleOf(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    }
    sockaddr_in address = loopback(port);
    return bind(handleOf(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(int socket, int backlog) { return listen(handleOf(socket), backlog) == 0; }

int boundPort(int socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(handleOf(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// On a blocking listener this waits without limit. A waiting connection makes the listener
// readable, so waitReadable can bound the wait first.
int acceptOne(int listener) {
    SOCKET peer = accept(handleOf(listener), nullptr, nullptr);
    return peer == INVALID_SOCKET ? NONE : static_cast<int>(peer);
}

bool connectLoopback(int socket, int port) {
    sockaddr_in address = loopback(port);
    return connect(handleOf(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// 0 means the peer has ended its sending in order, -1 an error such as a reset connection.
long receiveSome(int socket, char* buffer, std::size_t size) {
    return recv(handleOf(socket), buffer, static_cast<int>(size), 0);
}

long sendSome(int socket, const char* bytes, std::size_t size) {
    return send(handleOf(socket), bytes, static_cast<int>(size), 0);
}

bool waitReadable(int socket, std::chrono::milliseconds limit) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(handleOf(socket), &readSet);
    timeval wait = timeOf(limit);
    // Windows ignores the first argument. With one socket in the set, 1 means ready; 0 (time over)
    // and -1 (error) both give false.
    return select(0, &readSet, nullptr, nullptr, &wait) == 1;
}

bool waitWritable(int socket, std::chrono::milliseconds limit) {
    fd_set writeSet;
    FD_ZERO(&writeSet);
    FD_SET(handleOf(socket), &writeSet);
    timeval wait = timeOf(limit);
    return select(0, nullptr, &writeSet, nullptr, &wait) == 1;
}

void setReceiveBuffer(int socket, int bytes) {
    setsockopt(handleOf(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void setSendBuffer(int socket, int bytes) {
    setsockopt(handleOf(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// Windows Sockets have no count of bytes in flight that every version gives.
long unacknowledgedBytes(int) { return -1; }

// Only the sending side ends: the peer reads to the end, and receiveSome still works here.
void shutdownSending(int socket) {
    if (socket >= 0) shutdown(handleOf(socket), SD_SEND);
}

void close(int socket) {
    if (socket >= 0) closesocket(handleOf(socket));
}

void reset(int socket) {
    if (socket < 0) return;
    // Lingering switched on with 0 seconds makes closesocket drop unsent data and reset the
    // connection, so the peer sees an error instead of an orderly end. It must be set before the
    // close.
    linger abortive{1, 0};
    setsockopt(handleOf(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    closesocket(handleOf(socket));
}

std::string loopbackName() {
    startLibrary();
    sockaddr_in address = loopback(0);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes a missing name a failure, so the caller gets an empty string and not the
    // address in digits.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return "";
    return host;
}

int openUdp() {
    startLibrary();
    SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket == INVALID_SOCKET) return NONE;
    sockaddr_in address = loopback(0);
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The caller never learns this handle, so it has to be closed here.
        closesocket(socket);
        return NONE;
    }
    return static_cast<int>(socket);
}

long sendDatagram(int socket, const std::string& bytes, int port) {
    sockaddr_in target = loopback(port);
    return sendto(handleOf(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                  reinterpret_cast<sockaddr*>(&target), sizeof target);
}

// Gives -1 both when time runs out and when receiving fails, which includes a datagram larger than
// `size`. An empty datagram gives 0 and still counts as received. `fromPort` must not be null and
// is written only on success.
long receiveDatagram(int socket, char* buffer, std::size_t size, std::chrono::milliseconds limit, int* fromPort) {
    if (!waitReadable(socket, limit)) return -1;
    sockaddr_in from{};
    int length = sizeof from;
    int got = recvfrom(handleOf(socket), buffer, static_cast<int>(size), 0, reinterpret_cast<sockaddr*>(&from),
                       &length);
    if (got >= 0) *fromPort = ntohs(from.sin_port);
    return got;
}

}   // namespace test_socket
