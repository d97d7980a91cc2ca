/*
 * Runs a function on a new Windows thread and keeps the thread's handle as an integer in the
 * caller's Thread. After start() succeeds, either join() or detach() closes that handle and clears
 * the record, so a later call of either does nothing.
 */
#include "thread.h"

#include <windows.h>

#include <new>

namespace thread {
namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI entry(LPVOID start) {
    // Copied and freed before the body runs, so a body that ends the thread itself leaves no
    // record allocated.
    Start copy = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    copy.body(copy.argument);
    return 0;
}

}   // namespace

bool start(Thread& thread, void (*body)(void*), void* argument) {
    Start* startRecord = new (std::nothrow) Start{body, argument};
    if (!startRecord) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    HANDLE created = ::CreateThread(nullptr, 0, entry, startRecord, 0, nullptr);
    thread.started = created != nullptr;
    if (!thread.started) {
        // Taken before the delete, which may change the last error, so the caller still finds
        // CreateThread's reason.
        DWORD reason = ::GetLastError();
        delete startRecord;
        ::SetLastError(reason);
        return false;
    }
    thread.handle = reinterpret_cast<std::uintptr_t>(created);
    return true;
}

void join(Thread& thread) {
    if (!thread.started) return;
    HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
    thread.started = false;
    thread.handle = 0;
}

// A thread's handle is only a reference to it: closing it lets the thread run on.
void detach(Thread& thread) {
    if (!thread.started) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(thread.handle));
    thread.started = false;
    thread.handle = 0;
}

void sleepMs(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

}   // namespace thread
