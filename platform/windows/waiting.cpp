#include "waiting.h"

#include "net.h"

#include <winsock2.h>
#include <windows.h>

namespace waiting {
namespace {

// While a socket waits for room to send, the wait is checked again after this
// long: an FD_WRITE that Winsock records only after a send failed would otherwise
// be the one thing the wait depends on. An idle chat never watches for room.
constexpr DWORD SEND_ROOM_RECHECK_MS = 50;

SOCKET handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

// Zero-timeout test of every socket watch; marks the ready ones and returns how many.
int testSockets(Watch* watches, int count) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int sockets = 0;
    for (int k = 0; k < count; ++k) {
        if (watches[k].object) continue;
        if (watches[k].read) FD_SET(handle(watches[k].descriptor), &readable);
        if (watches[k].write) FD_SET(handle(watches[k].descriptor), &writable);
        FD_SET(handle(watches[k].descriptor), &failed);
        ++sockets;
    }
    if (sockets == 0) return 0;
    timeval now{0, 0};
    if (::select(0, &readable, &writable, &failed, &now) < 0) return 0;
    int ready = 0;
    for (int k = 0; k < count; ++k) {
        if (watches[k].object) continue;
        SOCKET s = handle(watches[k].descriptor);
        watches[k].readable = FD_ISSET(s, &readable) || FD_ISSET(s, &failed);
        watches[k].ready = watches[k].readable || FD_ISSET(s, &writable);
        // A hang-up watch alone must not wake for data waiting unread.
        if (!watches[k].ready && watches[k].hangUp)
            watches[k].ready = net::peerState(watches[k].descriptor) == net::PeerState::Ended;
        if (watches[k].ready) ++ready;
    }
    return ready;
}

int testObjects(Watch* watches, int count) {
    int ready = 0;
    for (int k = 0; k < count; ++k) {
        if (!watches[k].object) continue;
        watches[k].ready = ::WaitForSingleObject(reinterpret_cast<HANDLE>(watches[k].descriptor), 0) == WAIT_OBJECT_0;
        if (watches[k].ready) ++ready;
    }
    return ready;
}

}  // namespace

int waitAny(Watch* watches, int count, int timeoutMs) {
    if (count > MAX_WATCHES) count = MAX_WATCHES;
    // One event per thread for all sockets of its waits, kept for the thread's life.
    thread_local WSAEVENT socketEvent = ::WSACreateEvent();
    if (socketEvent == WSA_INVALID_EVENT) return -1;
    ::WSAResetEvent(socketEvent);

    HANDLE objects[MAXIMUM_WAIT_OBJECTS];
    DWORD objectCount = 0;
    objects[objectCount++] = socketEvent;
    bool sendRoomWanted = false;
    for (int k = 0; k < count; ++k) {
        watches[k].ready = false;
        watches[k].readable = false;
        if (watches[k].object) {
            objects[objectCount++] = reinterpret_cast<HANDLE>(watches[k].descriptor);
            continue;
        }
        long events = (watches[k].read ? FD_READ | FD_CLOSE : 0) | (watches[k].write ? FD_WRITE | FD_CLOSE : 0) |
                      (watches[k].hangUp ? FD_CLOSE : 0);
        ::WSAEventSelect(handle(watches[k].descriptor), socketEvent, events);
        sendRoomWanted = sendRoomWanted || watches[k].write;
    }

    // What is ready already was recorded before the selection was made: test first,
    // then sleep; anything that happens after the selection sets the event.
    int ready = testSockets(watches, count) + testObjects(watches, count);
    if (ready == 0 && timeoutMs != 0) {
        DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (sendRoomWanted && limit > SEND_ROOM_RECHECK_MS) limit = SEND_ROOM_RECHECK_MS;
        DWORD result = ::WaitForMultipleObjects(objectCount, objects, FALSE, limit);
        if (result == WAIT_FAILED) ready = -1;
        else ready = testSockets(watches, count) + testObjects(watches, count);
    }

    for (int k = 0; k < count; ++k)
        if (!watches[k].object) ::WSAEventSelect(handle(watches[k].descriptor), nullptr, 0);
    return ready;
}

Wakeup createWakeup() {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event ? reinterpret_cast<Wakeup>(event) : NO_WAITABLE;
}

void signalWakeup(Wakeup wakeup) { ::SetEvent(reinterpret_cast<HANDLE>(wakeup)); }

void drainWakeup(Wakeup wakeup) { ::ResetEvent(reinterpret_cast<HANDLE>(wakeup)); }

void closeWakeup(Wakeup wakeup) {
    if (wakeup != NO_WAITABLE) ::CloseHandle(reinterpret_cast<HANDLE>(wakeup));
}

}  // namespace waiting
