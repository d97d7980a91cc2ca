/*
 * Waits on up to MAX_WATCHES descriptors with poll() and lets one thread end another's wait
 * through an eventfd. A Wakeup can be watched like a socket: signalWakeup() raises its counter,
 * which makes it readable, and it stays readable until drainWakeup() reads the counter back to
 * zero. A signal sent before the wait begins is therefore not lost.
 */
#include "waiting.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace waiting {

int waitAny(Watch* watches, int count, int timeoutMs) {
    pollfd entries[MAX_WATCHES];
    if (count > MAX_WATCHES) count = MAX_WATCHES;
    for (int k = 0; k < count; ++k) {
        short events = 0;
        if (watches[k].read) events |= POLLIN;
        if (watches[k].write) events |= POLLOUT;
        if (watches[k].hangUp) events |= POLLRDHUP;
        entries[k] = pollfd{static_cast<int>(watches[k].descriptor), events, 0};
    }
    // A signal (Ctrl+Z and going on) cuts the wait short.
    int result = ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
    // An interrupted wait looks like a timeout: 0 is returned and each polled watch is marked not
    // ready.
    if (result < 0 && errno == EINTR) result = 0;
    for (int k = 0; k < count; ++k) {
        watches[k].ready = result > 0 && entries[k].revents != 0;
        // Hang-up and error count as readable because a read then returns at once. POLLRDHUP alone
        // sets ready, not readable.
        watches[k].readable = result > 0 && (entries[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

Wakeup createWakeup() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalWakeup(Wakeup wakeup) {
    std::uint64_t one = 1;
    ssize_t written = ::write(static_cast<int>(wakeup), &one, sizeof one);
    (void)written;   // a full counter already wakes the waiter
}

void drainWakeup(Wakeup wakeup) {
    std::uint64_t count;
    ssize_t got = ::read(static_cast<int>(wakeup), &count, sizeof count);
    (void)got;   // EAGAIN: nothing was signalled
}

void closeWakeup(Wakeup wakeup) {
    if (wakeup != NO_WAITABLE) ::close(static_cast<int>(wakeup));
}

}   // namespace waiting
