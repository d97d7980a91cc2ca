// One blocking wait for several things at once: sockets, the console's input and
// wake-ups that another thread gives. posix/ waits in epoll_wait(2) (a wake-up is
// an eventfd); windows/ in WaitForMultipleObjects (sockets through WSAEventSelect, a
// wake-up is an event). Both keep what a thread's waits watch from one wait to the
// next and change only what a watch changed, so a wait over the same watches as
// the last one costs one system call. Nothing here polls: a wait costs no
// processor time.
#pragma once

#include <cstdint>

namespace waiting {

// A waitable object other than a socket: a descriptor on POSIX, a HANDLE on Windows.
using Waitable = std::intptr_t;
inline constexpr Waitable NO_WAITABLE = -1;

// Something a wait watches.
struct Watch {
    std::intptr_t descriptor = NO_WAITABLE;   // a net::Socket, or a Waitable when object is true
    bool read = false;                        // sockets: data or the end of the connection
    bool write = false;                       // sockets: room to send
    bool hangUp = false;                      // sockets: the peer's close, without its data (read sees both)
    bool ready = false;                       // out: something happened on it
    bool readable = false;                    // out, sockets: data or the end of the connection waits
    bool writable = false;                    // out, sockets: room to send (or an error a send will report)
    bool object = false;                      // a Waitable (console input, wake-up), watched for "signalled"
};

inline Watch socketWatch(std::intptr_t socket, bool write = false) {
    return Watch{.descriptor = socket, .read = true, .write = write};
}
inline Watch objectWatch(Waitable object) { return Watch{.descriptor = object, .read = true, .object = true}; }

// The most watches of one wait.
inline constexpr int MAX_WATCHES = 60;

// Blocks until at least one watch is ready, or at most timeoutMs milliseconds (-1:
// no limit). Returns how many are ready (0 after the time-out, or when a signal cut
// the wait short: the caller looks again and waits anew), or -1.
int waitAny(Watch* watches, int count, int timeoutMs = -1);

// Makes the calling thread's wait state now, where a wait would make it at its
// first call: a program that does so before it reports itself ready holds every
// descriptor of its waits from then on, and a first wait while descriptors are
// short needs none.
void prepareWaits();

// Blocks until wakeup is signalled or timeoutMs milliseconds (-1: no limit) have
// passed; true when it is signalled. Uses no wait state of the thread, so a thread
// that waits only for a wake-up never needs a descriptor for it.
bool waitForWakeup(Waitable wakeup, int timeoutMs);

// A wake-up: stays signalled from signalWakeup() until drainWakeup(). Safe to
// signal from any thread. NO_WAITABLE when it cannot be made.
using Wakeup = Waitable;
Wakeup createWakeup();
void signalWakeup(Wakeup wakeup);
void drainWakeup(Wakeup wakeup);
void closeWakeup(Wakeup wakeup);

}   // namespace waiting
