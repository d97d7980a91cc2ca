#include <winsock2.h>

#include "test_platform.h"

#include <cstdint>

// An event handle: a kernel object, but no socket.
NotASocket::NotASocket() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr) handle_ = static_cast<int>(reinterpret_cast<std::intptr_t>(event));
}

NotASocket::~NotASocket() {
    if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle_)));
}

// select() fails on anything that is no socket.
bool NotASocket::makeReadable() { return false; }

int notASocketError() { return WSAENOTSOCK; }

int broadcastConnectError() { return WSAENETUNREACH; }
