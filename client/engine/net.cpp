/*
 * Runs an IPv4 TCP connection on blocking BSD sockets. An address from parseDottedIPv4 or
 * lookUpIPv4 and a descriptor from createTcpSocket go into connectTo; the same descriptor then
 * serves the sends and receives until closeSocket. No state is kept here: the caller holds the
 * descriptor and receives the error codes, which the predicates sort. A send or receive
 * interrupted by a signal is repeated, while an interrupted connect is waited out.
 */
#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace net {

int startLibrary() { return 0; }

void stopLibrary() {}

int createTcpSocket(int* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void closeSocket(int socket) {
    if (socket >= 0) ::close(socket);
}

bool parseDottedIPv4(const char* text, Ipv4Address* address) {
    // inet_addr also takes short forms: "127.1" is 127.0.0.1.
    in_addr_t value = ::inet_addr(text);
    if (value == INADDR_NONE) return false;
    address->networkOrder = value;
    return true;
}

bool lookUpIPv4(const char* name, Ipv4Address* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    // The AF_INET hint makes this cast valid; the value is copied out before the list is freed.
    address->networkOrder = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

namespace {

// Waits for a connect under way to end. Returns 0 once connected, ETIMEDOUT when
// the time is up, or the connect's own error.
int waitForConnect(int socket, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounding up keeps the last fraction of a millisecond: 0.3 ms left waits 1 ms, where
        // truncation would give 0 and time out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd entry{socket, POLLOUT, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) continue;   // the deadline is checked above
        // Readiness means only that the connect has ended; SO_ERROR tells whether it succeeded (0)
        // or why it failed.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

}  // namespace

int connectTo(int socket, Ipv4Address address, std::uint16_t port, int timeoutMs) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address.networkOrder;

    // Non-blocking only for the connect, so that it can be given up in time.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    int error = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = errno;
        // After EINTR the kernel goes on connecting, so the attempt is waited for; a second
        // connect would fail with EALREADY.
        if (error == EINPROGRESS || error == EINTR) error = waitForConnect(socket, timeoutMs);
    }
    ::fcntl(socket, F_SETFL, flags);
    // The code was saved before the flags were restored, as that fcntl may change errno.
    return error;
}

namespace {

long sendWithFlags(int socket, const char* bytes, std::size_t count, int flags, int* error) {
    ssize_t sent;
    do {
        sent = ::send(socket, bytes, count, flags | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) *error = errno;
    // Can be less than count: a short send is returned as it is, not continued.
    return static_cast<long>(sent);
}

}  // namespace

long sendBytes(int socket, const char* bytes, std::size_t count, int* error) {
    return sendWithFlags(socket, bytes, count, 0, error);
}

long sendWithoutWaiting(int socket, const char* bytes, std::size_t count, int* error) {
    // The flag covers this call only; the socket itself stays blocking for receives.
    return sendWithFlags(socket, bytes, count, MSG_DONTWAIT, error);
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int wouldBlockError() { return EWOULDBLOCK; }

long receiveBytes(int socket, char* buffer, std::size_t cap, int* error) {
    ssize_t received;
    do {
        // TCP keeps no message borders, so one receive may hold part of a message or several; no
        // terminator is added.
        received = ::recv(socket, buffer, cap, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) *error = errno;
    return static_cast<long>(received);
}

bool isReadable(int socket) {
    if (socket < 0) return false;
    pollfd entry{socket, POLLIN, 0};
    // Like a select read set: the end of the connection and a pending error count
    // as ready (the receive reports them); an invalid descriptor does not.
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLNVAL) == 0;
}

bool isBrokenOnReceive(int error) { return error == ECONNABORTED || error == ECONNRESET; }

bool isBrokenOnSend(int error) { return isBrokenOnReceive(error) || error == EPIPE; }

// Other failures, such as ENETUNREACH, give false.
bool isUnreachable(int error) { return error == ETIMEDOUT || error == ECONNREFUSED; }

}  // namespace net
