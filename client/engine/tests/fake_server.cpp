/*
 * Gives client tests real TCP peers on the loopback address, over Linux sockets. FakeServer
 * listens and hands out accepted sockets, which the test passes back to read, send, close or
 * reset; the destructor closes only the listener, so the test must close its peers. ClosedPort
 * refuses connections and SilentPort leaves them unanswered. accept and read wait through poll
 * with a time limit, so a quiet client cannot hang a test.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Needed where port 0 was asked for: the system picks a free port, and the socket is asked which.
int boundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool waitFor(int socket, short events, std::chrono::milliseconds limit) {
    pollfd entry{socket, events, 0};
    return poll(&entry, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

FakeServer::FakeServer(int port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = boundPort(listener_);
}

FakeServer::~FakeServer() {
    if (listener_ >= 0) ::close(listener_);
}

int FakeServer::accept(std::chrono::milliseconds limit) {
    if (listener_ < 0 || !waitFor(listener_, POLLIN, limit)) return -1;
    return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string FakeServer::read(int peer, std::size_t count, std::chrono::milliseconds limit) {
    std::string received;
    // One deadline for the whole read, so that bytes trickling in cannot stretch the limit. At the
    // deadline, at the peer's close or on an error, what has come so far is returned.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(peer, POLLIN, left)) break;
        char buffer[4096];
        ssize_t n = recv(peer, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool FakeServer::send(int peer, const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would by default
    // end the test program.
    return ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void FakeServer::close(int peer) {
    if (peer >= 0) ::close(peer);
}

void FakeServer::reset(int peer) {
    if (peer < 0) return;
    // Lingering for 0 seconds makes the close send a reset instead of an orderly end.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
}

ClosedPort::ClosedPort() {
    // Bound but not listening: connects are refused and nobody else can take the port.
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    port_ = boundPort(socket_);
}

ClosedPort::~ClosedPort() { ::close(socket_); }

SilentPort::SilentPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    // A backlog of 0 holds one connection; Linux drops SYNs once it is taken.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 0) != 0)
        return;
    port_ = boundPort(listener_);
    // This connection is never accepted and stays in the queue, taking its only place until the
    // destructor closes it.
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = loopback(port_);
    if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(filler);
        return;
    }
    filler_ = filler;
}

SilentPort::~SilentPort() {
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
}

bool waitReadable(int socket, std::chrono::milliseconds limit) { return waitFor(socket, POLLIN, limit); }
