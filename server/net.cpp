/*
 * Wraps the Linux socket, poll and eventfd calls in thin functions. Where one reports a failure
 * the reason is in errno, so callers fetch it with lastError() before another call can overwrite
 * it, then sort it with the predicates here. IPv4 addresses travel in network byte order, ports in
 * host order.
 */
#include "net.h"

#include "chat_protocol.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {
namespace {

sockaddr_in ipv4Address(std::uint32_t address, int port) {
    sockaddr_in socketAddress;
    std::memset(&socketAddress, 0, sizeof socketAddress);
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

}  // namespace

int lastError() { return errno; }

bool isAddressInUse(int code) { return code == EADDRINUSE; }

bool isPermissionDenied(int code) { return code == EACCES || code == EPERM; }

const char* describeError(int code) { return std::strerror(code); }

int createTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int bindAnyAddress(int socket, int port) {
    int on = 1;
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT;
    // without it a restart could fail with EADDRINUSE.
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -1;
    sockaddr_in address = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

int startListening(int socket, int backlog) { return ::listen(socket, backlog); }

int localPort(int socket) {
    sockaddr_in address;
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

int acceptConnection(int listenSocket, std::uint32_t* peerAddress) {
    sockaddr_in address;
    socklen_t length = sizeof address;
    std::memset(&address, 0, sizeof address);
    int connection = ::accept4(listenSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (connection < 0) return -1;
    // TCP_NODELAY sends short lines at once instead of holding them until earlier data is
    // acknowledged. Neither option's result is tested: the connection works without them.
    int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int sendBuffer = PEER_SEND_BUFFER;
    ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    *peerAddress = address.sin_addr.s_addr;
    return connection;
}

// These spoil one accept call or one incoming connection, not the listening socket, so accepting
// can go on at once.
bool isTransientAcceptError(int code) {
    switch (code) {
    case EINTR: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT:
    case EHOSTDOWN: case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool isResourceShortage(int code) { return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM; }

// On Linux this wakes a thread blocked in accept, which closing the descriptor alone does not do.
void shutdownListening(int socket) { ::shutdown(socket, SHUT_RDWR); }

int closeSocket(int socket) { return ::close(socket); }

bool lookUpHostName(std::uint32_t address, char* out, std::size_t cap) {
    if (cap == 0) return false;
    out[0] = '\0';
    sockaddr_in socketAddress = ipv4Address(address, 0);
    char name[NI_MAXHOST];
    // Can block while the resolver asks a name server. NI_NAMEREQD makes an address without a name
    // fail instead of giving its digits, and out then stays an empty string.
    int result = ::getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress,
                               name, sizeof name, nullptr, 0, NI_NAMEREQD);
    if (result != 0) return false;
    protocol::copyText(out, cap, name);
    return true;
}

void formatAddress(std::uint32_t address, char* out, std::size_t cap) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr binary;
    binary.s_addr = address;
    ::inet_ntop(AF_INET, &binary, text, sizeof text);
    protocol::copyText(out, cap, text);
}

long receive(int socket, char* buffer, std::size_t size) { return ::recv(socket, buffer, size, 0); }

long sendBlocking(int socket, const char* bytes, std::size_t length) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; the default SIGPIPE would end
    // the process.
    return ::send(socket, bytes, length, MSG_NOSIGNAL);
}

long sendNonBlocking(int socket, const char* bytes, std::size_t length) {
    return ::send(socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINTR; }

bool isDisconnect(int code) { return code == ECONNABORTED || code == ECONNRESET || code == EPIPE; }

bool isReadable(int socket) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// POLLIN is not asked for, so unread bytes alone leave the peer Open. Once the peer has ended its
// sending side, a peek that removes nothing tells the rest: after 5 bytes and a close the state is
// EndedWithUnread until all 5 are received, then Ended.
PeerState peerState(int socket) {
    pollfd entry{socket, POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) != 1 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return PeerState::Open;
    char byte;
    long got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return PeerState::EndedWithUnread;
    if (got < 0 && wouldBlock(errno)) return PeerState::Open;
    return PeerState::Ended;
}

void discardUnread(int socket) {
    int waiting = 0;
    if (::ioctl(socket, FIONREAD, &waiting) != 0) return;
    // Only what is there now: a peer that goes on sending must not keep us here.
    char scratch[4096];
    // With 10000 bytes waiting, full receives take 4096, 4096 and 1808.
    while (waiting > 0) {
        std::size_t want = static_cast<std::size_t>(waiting) < sizeof scratch ? static_cast<std::size_t>(waiting) : sizeof scratch;
        long got = ::recv(socket, scratch, want, MSG_DONTWAIT);
        if (got <= 0) return;
        waiting -= static_cast<int>(got);
    }
}

int waitAny(Watch* watches, int count, int timeoutMs) {
    constexpr int MAX_WATCHES = 64;
    pollfd entries[MAX_WATCHES];
    if (count > MAX_WATCHES) count = MAX_WATCHES;
    for (int k = 0; k < count; ++k) {
        short events = 0;
        if (watches[k].read) events |= POLLIN;
        if (watches[k].write) events |= POLLOUT;
        if (watches[k].hangUp) events |= POLLRDHUP;
        entries[k] = pollfd{watches[k].descriptor, events, 0};
    }
    // A signal (Ctrl+Z and going on) cuts the wait short; the caller looks again and waits anew.
    int result = ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
    if (result < 0 && errno == EINTR) result = 0;
    // poll reports errors and hang-ups even when not asked for, so a broken descriptor counts as
    // ready and the caller's next operation on it finds out why. A timeout clears the flags.
    for (int k = 0; k < count; ++k) watches[k].ready = result > 0 && entries[k].revents != 0;
    return result;
}

// An eventfd stays readable from the first signal until it is drained, so a signal sent before the
// wait begins is not lost.
int createWakeup() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalWakeup(int wakeup) {
    std::uint64_t one = 1;
    ssize_t written = ::write(wakeup, &one, sizeof one);
    (void)written;   // a full counter already wakes the waiter
}

// One read takes the whole counter back to 0: three signals before it make one wake-up.
void drainWakeup(int wakeup) {
    std::uint64_t count;
    ssize_t got = ::read(wakeup, &count, sizeof count);
    (void)got;   // EAGAIN: nothing was signalled
}

}  // namespace net
