#include "keepalive_times.h"
#include "net.h"
#include "socket_address.h"
#include "socket_api.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace net {

const int INTERRUPTED = EINTR;
const int CONNECTION_ABORTED = ECONNABORTED;
const int CONNECTION_RESET = ECONNRESET;
const int TIMED_OUT = ETIMEDOUT;
const int CONNECTION_REFUSED = ECONNREFUSED;
const int WOULD_BLOCK = EWOULDBLOCK;

namespace {

int descriptor(Socket socket) { return static_cast<int>(socket); }

void setNoDelay(int connection) {
    int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits for a connect under way to end: 0 once connected, ETIMEDOUT when the time
// is up, or the connect's own error. A signal does not shorten the time.
int waitForConnect(int connection, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd entry{connection, POLLOUT, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) continue;   // the deadline is checked above
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(connection, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

}   // namespace

int startup() { return 0; }

void cleanup() {}

int lastError() { return errno; }

// After a keepalive or the bound on unacknowledged data gave the peer up, Linux
// reports ETIMEDOUT, or the soft error its last tries met: a host or network
// unreachable (a neighbour that no longer answers ARP).
bool isDisconnect(int code) {
    switch (code) {
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return true;
    default:
        return false;
    }
}

bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINTR; }

bool isUnreachable(int code) { return code == ETIMEDOUT || code == ECONNREFUSED; }

bool isTransientAcceptError(int code) {
    switch (code) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool isResourceShortage(int code) { return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM; }

bool isAddressInUse(int code) { return code == EADDRINUSE; }

bool isPermissionDenied(int code) { return code == EACCES || code == EPERM; }

const char* describeError(int code) { return std::strerror(code); }

Socket createTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int bindAnyAddress(Socket socket, int port) {
    int on = 1;
    if (::setsockopt(descriptor(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -1;
    sockaddr_in address = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(descriptor(socket), reinterpret_cast<sockaddr*>(&address), sizeof address);
}

int startListening(Socket socket, int backlog) {
    if (::listen(descriptor(socket), backlog) != 0) return -1;
    // Non-blocking: a connection that is reset between the wait and accept() must
    // not leave the accept thread blocked where a stop cannot reach it.
    int flags = ::fcntl(descriptor(socket), F_GETFL);
    return flags < 0 ? -1 : ::fcntl(descriptor(socket), F_SETFL, flags | O_NONBLOCK) == -1 ? -1 : 0;
}

int localPort(Socket socket) {
    sockaddr_in address;
    socklen_t length = sizeof address;
    if (::getsockname(descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// The stop is looked at before every accept, so that a stream of connections
// cannot keep the thread from stopping; the wait comes only when none is queued.
Socket acceptConnection(Socket listenSocket, waiting::Wakeup stop, std::uint32_t* peerAddress, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd stopped{static_cast<int>(stop), POLLIN, 0};
        if (::poll(&stopped, 1, 0) == 1) {
            errno = EINTR;
            return NO_SOCKET;
        }
        sockaddr_in address;
        socklen_t length = sizeof address;
        std::memset(&address, 0, sizeof address);
        int connection = ::accept4(descriptor(listenSocket), reinterpret_cast<sockaddr*>(&address), &length,
                                   SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return NO_SOCKET;
            int left = -1;
            if (timeoutMs >= 0) {
                left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
                if (left <= 0) {
                    errno = EINTR;
                    return NO_SOCKET;
                }
            }
            pollfd entries[2] = {{descriptor(listenSocket), POLLIN, 0}, {static_cast<int>(stop), POLLIN, 0}};
            ::poll(entries, 2, left);   // a signal or the time-out only means one more look
            continue;
        }
        int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        int sendBuffer = PEER_SEND_BUFFER;
        ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        *peerAddress = address.sin_addr.s_addr;
        return connection;
    }
}

// Probes as Linux counts them by default would take 9 tries; 3 unanswered ones
// after a longer silence say as much.
constexpr int KEEPALIVE_PROBES = 3;

// With TCP_USER_TIMEOUT set, Linux also ends a keepalive that has probed for that
// long since the last sign of life, whatever the count (tcp(7)).
int detectDeadPeer(Socket socket, int limitMs) {
    const int connection = descriptor(socket);
    const KeepaliveTimes times = keepaliveTimes(limitMs, KEEPALIVE_PROBES);
    const int on = 1;
    const int idle = times.idleMs / 1000;
    const int interval = times.intervalMs / 1000;
    const int probes = KEEPALIVE_PROBES;
    const unsigned unacknowledged = static_cast<unsigned>(limitMs);
    int failed = 0;
    failed |= ::setsockopt(connection, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    failed |= ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    failed |= ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    failed |= ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    failed |= ::setsockopt(connection, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
    return failed != 0 ? -1 : 0;
}

Socket connectTo(std::uint32_t address, int port) {
    int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return NO_SOCKET;
    sockaddr_in target = ipv4Address(address, port);
    int error = ::connect(connection, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ? 0 : errno;
    // An interrupted connect goes on by itself; calling connect() again would fail
    // with EALREADY, so wait for it to end instead.
    if (error == EINTR) error = waitForConnect(connection, std::numeric_limits<int>::max());
    if (error != 0) {
        ::close(connection);
        errno = error;
        return NO_SOCKET;
    }
    setNoDelay(connection);
    return connection;
}

int connectWithTimeout(Socket socket, std::uint32_t address, int port, int timeoutMs) {
    const int connection = descriptor(socket);
    sockaddr_in target = ipv4Address(address, port);
    // Non-blocking only for the connect, so that it can be given up in time.
    const int flags = ::fcntl(connection, F_GETFL);
    if (flags < 0 || ::fcntl(connection, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    int error = 0;
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) error = waitForConnect(connection, timeoutMs);
    }
    ::fcntl(connection, F_SETFL, flags);
    if (error == 0) setNoDelay(connection);
    return error;
}

namespace {
std::atomic<unsigned> closedDescriptors{0};
}   // namespace

unsigned closedDescriptorCount() { return closedDescriptors.load(std::memory_order_acquire); }

void countClosedDescriptor() { closedDescriptors.fetch_add(1, std::memory_order_release); }

int closeSocket(Socket socket) {
    int result = ::close(descriptor(socket));
    countClosedDescriptor();
    return result;
}

void abortConnection(Socket socket) {
    linger reset{1, 0};
    ::setsockopt(descriptor(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(descriptor(socket));
    countClosedDescriptor();
}

void shutdownConnection(Socket socket) { ::shutdown(descriptor(socket), SHUT_RDWR); }

long receive(Socket socket, char* buffer, std::size_t size) {
    ssize_t received;
    do {
        received = ::recv(descriptor(socket), buffer, size, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

long receiveNonBlocking(Socket socket, char* buffer, std::size_t size) {
    ssize_t received;
    do {
        received = ::recv(descriptor(socket), buffer, size, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    return received;
}

long sendBlocking(Socket socket, const char* bytes, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        ssize_t result = ::send(descriptor(socket), bytes + sent, length - sent, MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return -1;
        sent += static_cast<std::size_t>(result);
    }
    return static_cast<long>(sent);
}

// MSG_DONTWAIT asks it of the one call, whatever the socket's mode.
long sendWithoutWaiting(Socket socket, const char* bytes, std::size_t length) {
    ssize_t sent;
    do {
        sent = ::send(descriptor(socket), bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

long sendPiecesWithoutWaiting(Socket socket, const SendPiece* pieces, int count) {
    iovec vector[MAX_SEND_PIECES];
    if (count > MAX_SEND_PIECES) count = MAX_SEND_PIECES;
    for (int k = 0; k < count; ++k) vector[k] = iovec{const_cast<char*>(pieces[k].bytes), pieces[k].length};
    msghdr message{};
    message.msg_iov = vector;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t sent;
    do {
        sent = ::sendmsg(descriptor(socket), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

bool isReadable(Socket socket) {
    if (socket == NO_SOCKET) return false;
    pollfd entry{descriptor(socket), POLLIN, 0};
    // Like a select read set: the end of the connection and a pending error count
    // as ready; a descriptor that is not open does not.
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLNVAL) == 0;
}

PeerState peerState(Socket socket) {
    pollfd entry{descriptor(socket), POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) != 1 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return PeerState::Open;
    char byte;
    long got = ::recv(descriptor(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return PeerState::EndedWithUnread;
    if (got < 0 && wouldBlock(errno)) return PeerState::Open;
    return PeerState::Ended;
}

void discardUnread(Socket socket) {
    int waiting = 0;
    if (::ioctl(descriptor(socket), FIONREAD, &waiting) != 0) return;
    // Only what is there now: a peer that goes on sending must not keep us here.
    char scratch[4096];
    while (waiting > 0) {
        std::size_t want = static_cast<std::size_t>(waiting) < sizeof scratch ? static_cast<std::size_t>(waiting)
                                                                              : sizeof scratch;
        long got = ::recv(descriptor(socket), scratch, want, MSG_DONTWAIT);
        if (got <= 0) return;
        waiting -= static_cast<int>(got);
    }
}

}   // namespace net
