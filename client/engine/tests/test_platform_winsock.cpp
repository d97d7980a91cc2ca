/*
 * Winsock side of the engine tests' system helpers: an event handle plays the part of a
 * non-socket, and sockets passed as int are widened to SOCKET before each call.
 */
#include <winsock2.h>

#include "test_platform.h"

#include <cstdint>

namespace {

// Going through intptr_t keeps the sign, so -1 becomes INVALID_SOCKET.
SOCKET handleOf(int socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket)); }

}   // namespace

// An event handle: a kernel object, but no socket.
NotASocket::NotASocket() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Windows handles have 32 significant bits, so an int holds one whole. If creation fails,
    // handle_ stays -1 and the destructor closes nothing.
    if (event != nullptr) handle_ = static_cast<int>(reinterpret_cast<std::intptr_t>(event));
}

NotASocket::~NotASocket() {
    if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle_)));
}

// select() fails on anything that is no socket.
bool NotASocket::makeReadable() { return false; }

int notASocketError() { return WSAENOTSOCK; }

int broadcastConnectError() { return WSAENETUNREACH; }

int refusedError() { return WSAECONNREFUSED; }

int timedOutError() { return WSAETIMEDOUT; }

int wouldBlockError() { return WSAEWOULDBLOCK; }

bool isBlocking(int) { return false; }

bool canTellBlockingMode() { return false; }

void shrinkBuffers(int sender, int receiver) {
    int small = 1;
    setsockopt(handleOf(sender), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    setsockopt(handleOf(receiver), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
}

bool waitWritable(int socket, int timeoutMs) {
    fd_set writeSet;
    FD_ZERO(&writeSet);
    FD_SET(handleOf(socket), &writeSet);
    // Whole seconds and the rest in microseconds: 1500 ms gives 1 and 500000.
    timeval wait{timeoutMs / 1000, timeoutMs % 1000 * 1000};
    return select(0, nullptr, &writeSet, nullptr, &wait) == 1;
}
