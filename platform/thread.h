// Threads of the chat programs: a POSIX thread (posix/thread.cpp) or CreateThread
// (windows/thread.cpp) behind one pair of calls.
#pragma once

#include <cstdint>

namespace thread {

struct Thread {
    std::uintptr_t handle = 0;   // pthread_t or the thread's HANDLE
    bool started = false;
};

// Starts body(argument) on a new thread with the default stack size. On POSIX the
// new thread blocks every signal but the faults, so that signals reach the main
// thread, where the console's handlers expect them. False when it cannot start,
// with the system's reason in errno (POSIX) or GetLastError() (Windows).
bool start(Thread& thread, void (*body)(void*), void* argument);

// Waits until the thread has ended and forgets it; nothing when it never started.
void join(Thread& thread);

// Lets the thread end on its own, its resources released when it does, and
// forgets it; nothing when it never started. For work that cannot be cut short
// (a resolver call) and must not hold up its starter.
void detach(Thread& thread);

void sleepMs(int milliseconds);

}   // namespace thread
