/*
 * Wraps the POSIX calls for IPv4 sockets on the loopback address and reports failure by return
 * value, never by throwing. The caller owns each descriptor it gets and ends it with close() or
 * reset(). A TCP listener goes through open, bind, listen and accept; the other side needs only
 * open and connect. The waits for reading and writing share one poll helper, which the UDP receive
 * relies on too.
 */
#include "socket_calls.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace test_socket {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// poll reports errors and hang-ups even when events does not ask for them, so true can also mean a
// broken connection. A limit of 0 only looks; a negative one would wait without end, so callers
// keep it at 0 or above.
bool waitFor(int socket, short events, std::chrono::milliseconds limit) {
    pollfd entry{socket, events, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}

}   // namespace

int open() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool bindLoopback(int socket, int port, bool exclusive) {
    if (exclusive) {
        int on = 1;
        // Takes effect at bind, so it has to come before it.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address = loopback(port);
    return bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(int socket, int backlog) { return listen(socket, backlog) == 0; }

int boundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// On Linux an accepted socket does not inherit close-on-exec from its listener, so the flag is
// asked for again.
int acceptOne(int listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

bool connectLoopback(int socket, int port) {
    sockaddr_in address = loopback(port);
    return connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

long receiveSome(int socket, char* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = recv(socket, buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

long sendSome(int socket, const char* bytes, std::size_t size) {
    ssize_t sent = 0;
    do {
        // When the other side is gone, MSG_NOSIGNAL gives -1 with EPIPE instead of a signal that
        // would end the test process. Fewer bytes than size may be taken.
        sent = send(socket, bytes, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

bool waitReadable(int socket, std::chrono::milliseconds limit) { return waitFor(socket, POLLIN, limit); }

bool waitWritable(int socket, std::chrono::milliseconds limit) { return waitFor(socket, POLLOUT, limit); }

void setReceiveBuffer(int socket, int bytes) { setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

void setSendBuffer(int socket, int bytes) { setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

int openUdp() {
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && !bindLoopback(socket, 0)) {
        ::close(socket);
        return NONE;
    }
    return socket;
}

long sendDatagram(int socket, const std::string& bytes, int port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
}

long receiveDatagram(int socket, char* buffer, std::size_t size, std::chrono::milliseconds limit, int* fromPort) {
    if (!waitReadable(socket, limit)) return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // A datagram that poll announced can still be dropped, for example for a bad checksum; without
    // MSG_DONTWAIT this call could then block past limit.
    long got = ::recvfrom(socket, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (got >= 0) *fromPort = ntohs(from.sin_port);
    return got;
}

long unacknowledgedBytes(int socket) {
    int bytes = 0;
    if (socket < 0 || ioctl(socket, SIOCOUTQ, &bytes) != 0) return -1;
    return bytes;
}

void shutdownSending(int socket) {
    if (socket >= 0) shutdown(socket, SHUT_WR);
}

void close(int socket) {
    // The :: is needed: a plain close would call this function again, without end.
    if (socket >= 0) ::close(socket);
}

void reset(int socket) {
    if (socket < 0) return;
    linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(socket);
}

std::string loopbackName() {
    sockaddr_in address = loopback(0);
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return "";
    return host;
}

}   // namespace test_socket
