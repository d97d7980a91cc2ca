/*
 * POSIX side of the engine tests' system helpers: the read end of a pipe stands in for a handle
 * that is no socket, and errno values, fcntl and poll supply the rest.
 */
#include "test_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

// A byte in the pipe makes the read end readable to poll or select, though a socket receive on it
// still fails with ENOTSOCK.
bool NotASocket::makeReadable() { return write(otherEnd_, "x", 1) == 1; }

int notASocketError() { return ENOTSOCK; }

int broadcastConnectError() { return ENETUNREACH; }

int refusedError() { return ECONNREFUSED; }

int timedOutError() { return ETIMEDOUT; }

int wouldBlockError() { return EWOULDBLOCK; }

bool isBlocking(int socket) { return (fcntl(socket, F_GETFL) & O_NONBLOCK) == 0; }

bool canTellBlockingMode() { return true; }

void shrinkBuffers(int sender, int receiver) {
    int small = 1;
    setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

bool waitWritable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLOUT, 0};
    return poll(&entry, 1, timeoutMs) == 1;
}
