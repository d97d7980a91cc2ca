#include "test_platform.h"

#include <unistd.h>

#include <cerrno>

NotASocket::NotASocket() {
    int ends[2];
    if (pipe(ends) == 0) {
        handle_ = ends[0];
        otherEnd_ = ends[1];
    }
}

NotASocket::~NotASocket() {
    if (handle_ >= 0) close(handle_);
    if (otherEnd_ >= 0) close(otherEnd_);
}

bool NotASocket::makeReadable() { return write(otherEnd_, "x", 1) == 1; }

int notASocketError() { return ENOTSOCK; }

int broadcastConnectError() { return ENETUNREACH; }
