/*
 * Runs the server side of loopback TCP connections for tests, and holds ports that refuse or
 * ignore connects. A test accepts a connection with FakeServer and passes the returned descriptor
 * to the static calls, which keep no record of it, so the test has to close or reset each one
 * itself. The two port classes hold their sockets from constructor to destructor, which keeps the
 * port's behaviour fixed for that time.
 */
#include "fake_server.h"

#include "socket_calls.h"

#include <algorithm>

FakeServer::FakeServer(int port) {
    int listener = test_socket::open();
    // On failure listener_ keeps its -1, which is how listening() tells the test.
    if (!test_socket::bindLoopback(listener, port, true) || !test_socket::listenOn(listener, 16)) {
        test_socket::close(listener);
        return;
    }
    listener_ = listener;
    port_ = test_socket::boundPort(listener);
}

FakeServer::~FakeServer() { test_socket::close(listener_); }

int FakeServer::accept(std::chrono::milliseconds limit) {
    if (listener_ < 0 || !test_socket::waitReadable(listener_, limit)) return -1;
    return test_socket::acceptOne(listener_);
}

std::string FakeServer::read(int peer, std::size_t count, std::chrono::milliseconds limit) {
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
        // The time left is worked out anew for each piece, so a slow sender cannot stretch the
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !test_socket::waitReadable(peer, left)) break;
        char buffer[4096];
        // Never asks for more than is missing: for a count of 5000 the first call takes at most
        // 4096 bytes and, if it got them all, the next at most 904. Later bytes stay queued for
        // the next read.
        long n = test_socket::receiveSome(peer, buffer, std::min(sizeof buffer, count - received.size()));
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool FakeServer::send(int peer, const std::string& bytes) {
    // There is one attempt only, so a partly sent text also gives false.
    return test_socket::sendSome(peer, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

void FakeServer::close(int peer) { test_socket::close(peer); }

void FakeServer::reset(int peer) { test_socket::reset(peer); }

ClosedPort::ClosedPort() {
    // Bound but not listening: connects are refused and nobody else can take the port.
    socket_ = test_socket::open();
    test_socket::bindLoopback(socket_, 0);
    port_ = test_socket::boundPort(socket_);
}

ClosedPort::~ClosedPort() { test_socket::close(socket_); }

SilentPort::SilentPort() {
    listener_ = test_socket::open();
    // A backlog of 0 holds one connection; Linux drops SYNs once it is taken.
    if (!test_socket::bindLoopback(listener_, 0) || !test_socket::listenOn(listener_, 0)) return;
    port_ = test_socket::boundPort(listener_);
    // The kernel completes this connection without an accept, so it stays in the queue and fills
    // it.
    int filler = test_socket::open();
    if (!test_socket::connectLoopback(filler, port_)) {
        test_socket::close(filler);
        return;
    }
    filler_ = filler;
}

SilentPort::~SilentPort() {
    test_socket::close(filler_);
    test_socket::close(listener_);
}

bool waitReadable(int socket, std::chrono::milliseconds limit) { return test_socket::waitReadable(socket, limit); }
