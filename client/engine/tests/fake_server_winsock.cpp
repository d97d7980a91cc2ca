// The scripted server of fake_server.h on Windows Sockets.
#include <winsock2.h>

#include "fake_server.h"

#include <algorithm>
#include <cstdint>

namespace {

// Widened through a signed type, so that -1 becomes INVALID_SOCKET; going through an unsigned
// 32-bit value would give another number on 64-bit Windows.
SOCKET handleOf(int socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket)); }

// The library stays started for the whole test program.
void startLibrary() {
    // A static initialiser runs once, however many servers and ports call this, so WSAStartup is
    // not repeated.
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

int boundPort(SOCKET socket) {
    sockaddr_in address{};
    int length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool waitFor(int socket, std::chrono::milliseconds limit) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(handleOf(socket), &readSet);
    // timeval wants seconds and microseconds: 1500 ms becomes 1 s and 500 * 1000 us.
    timeval wait{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000 * 1000)};
    // Windows ignores the first argument of select. A time-out gives 0 and an error -1, and both
    // count as not ready.
    return select(0, &readSet, nullptr, nullptr, &wait) == 1;
}

}  // namespace

FakeServer::FakeServer(int port) {
    startLibrary();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    // Windows lets SO_REUSEADDR take over a port in use; the exclusive form keeps it ours.
    BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = loopback(port);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
        closesocket(listener);
        return;
    }
    // The members are set only once the socket listens; after a failed bind or listen the handle
    // is closed already and must not be kept.
    listener_ = static_cast<int>(listener);
    port_ = boundPort(listener);
}

FakeServer::~FakeServer() {
    if (listener_ >= 0) closesocket(handleOf(listener_));
}

// Gives -1 both for a time-out and for a failed accept. The socket returned is the test's to
// close.
int FakeServer::accept(std::chrono::milliseconds limit) {
    if (listener_ < 0 || !waitFor(listener_, limit)) return -1;
    SOCKET peer = ::accept(handleOf(listener_), nullptr, nullptr);
    return peer == INVALID_SOCKET ? -1 : static_cast<int>(peer);
}

std::string FakeServer::read(int peer, std::size_t count, std::chrono::milliseconds limit) {
    std::string received;
    // One deadline for the whole read: each wait gets only the time left. A close, an error or the
    // deadline ends it with the bytes received so far, which may be fewer than count.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(peer, left)) break;
        char buffer[4096];
        // Asks for at most the bytes still wanted, so anything beyond count stays queued for the
        // next read.
        int n = recv(handleOf(peer), buffer, static_cast<int>(std::min(sizeof buffer, count - received.size())), 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool FakeServer::send(int peer, const std::string& bytes) {
    return ::send(handleOf(peer), bytes.data(), static_cast<int>(bytes.size()), 0) ==
           static_cast<int>(bytes.size());
}

void FakeServer::close(int peer) {
    if (peer >= 0) closesocket(handleOf(peer));
}

void FakeServer::reset(int peer) {
    if (peer < 0) return;
    // Lingering for 0 seconds drops unsent data and resets the connection, so the client meets an
    // error and not an orderly end.
    linger hard{1, 0};
    setsockopt(handleOf(peer), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    closesocket(handleOf(peer));
}

ClosedPort::ClosedPort() {
    startLibrary();
    // Bound but not listening: connects are refused and nobody else can take the port.
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socket_ = static_cast<int>(socket);
    port_ = boundPort(socket);
}

ClosedPort::~ClosedPort() { closesocket(handleOf(socket_)); }

// Under wine the sockets are the host's, and Linux drops the SYNs once a listen
// queue of 0 holds its one connection. (Windows itself may refuse them instead.)
SilentPort::SilentPort() {
    startLibrary();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 0) != 0) {
        closesocket(listener);
        return;
    }
    listener_ = static_cast<int>(listener);
    port_ = boundPort(listener);
    // The filler takes the queue's one place. accept is not called on this listener, so the
    // connection must stay open, in filler_, for as long as the port is to be silent.
    SOCKET filler = socket(AF_INET, SOCK_STREAM, 0);
    address = loopback(port_);
    if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(filler);
        return;
    }
    filler_ = static_cast<int>(filler);
}

SilentPort::~SilentPort() {
    if (filler_ >= 0) closesocket(handleOf(filler_));
    if (listener_ >= 0) closesocket(handleOf(listener_));
}

// Also true when the peer has closed, since a receive would then return at once.
bool waitReadable(int socket, std::chrono::milliseconds limit) { return waitFor(socket, limit); }
