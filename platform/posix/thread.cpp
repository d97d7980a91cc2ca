#include "thread.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <new>

// A POSIX thread rather than std::thread: std::thread ends with a virtual call that
// UBSan checks through a pipe, which fails when accept() has just met the descriptor limit.
namespace thread {
namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

void* entry(void* start) {
    Start copy = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    copy.body(copy.argument);
    return nullptr;
}

// pthread_t is an integer on some systems and a pointer on others: its bytes are kept
// in the handle, which is wide enough for either.
static_assert(sizeof(pthread_t) <= sizeof(Thread::handle));

void storeHandle(Thread& thread, pthread_t created) {
    thread.handle = 0;
    std::memcpy(&thread.handle, &created, sizeof created);
}

pthread_t storedHandle(const Thread& thread) {
    pthread_t stored{};
    std::memcpy(&stored, &thread.handle, sizeof stored);
    return stored;
}

}   // namespace

bool start(Thread& thread, void (*body)(void*), void* argument) {
    Start* startRecord = new (std::nothrow) Start{body, argument};
    if (!startRecord) {
        errno = ENOMEM;
        return false;
    }
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    pthread_t created{};
    int result = pthread_create(&created, nullptr, entry, startRecord);
    thread.started = result == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!thread.started) {
        delete startRecord;
        errno = result;   // pthread_create reports by its result, not in errno
        return false;
    }
    storeHandle(thread, created);
    return true;
}

void join(Thread& thread) {
    if (!thread.started) return;
    pthread_join(storedHandle(thread), nullptr);
    thread.started = false;
    thread.handle = 0;
}

void detach(Thread& thread) {
    if (!thread.started) return;
    pthread_detach(storedHandle(thread));
    thread.started = false;
    thread.handle = 0;
}

void sleepMs(int milliseconds) {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}   // namespace thread
