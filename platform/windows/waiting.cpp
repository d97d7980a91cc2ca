#include "waiting.h"

#include "net.h"
#include "socket_api.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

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
        watches[k].writable = FD_ISSET(s, &writable) || FD_ISSET(s, &failed);
        watches[k].ready = watches[k].readable || watches[k].writable;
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

// The sockets a thread's waits have put into event mode, with the events of each:
// a socket stays selected from one wait to the next, so that a pass of the relay
// costs one WSAEventSelect only for a socket whose watch changed.
struct ArmedSockets {
    static constexpr long UNKNOWN = -1;    // no set of events: selected anew at the next wait
    WSAEVENT event = ::WSACreateEvent();   // one for all sockets of the thread's waits
    SOCKET sockets[MAX_WATCHES];
    long events[MAX_WATCHES];
    int count = 0;
    unsigned closesSeen = 0;

    ~ArmedSockets() {
        if (event != WSA_INVALID_EVENT) ::WSACloseEvent(event);
    }

    // Selects exactly the given sockets' events, each socket once: the others of
    // before are taken out of event mode.
    void arm(const Watch* watches, int watchCount) {
        // A closed socket's number may come back as a new socket's, which knows
        // nothing of the selection: after any close every socket is selected anew
        // (taking one that is no socket now, or a new one, out of event mode is harmless).
        unsigned closes = net::closedSocketCount();
        if (closes != closesSeen) {
            for (int k = 0; k < count; ++k) events[k] = UNKNOWN;
            closesSeen = closes;
        }
        SOCKET wanted[MAX_WATCHES];
        long wantedEvents[MAX_WATCHES];
        int wantedCount = 0;
        for (int k = 0; k < watchCount; ++k) {
            if (watches[k].object) continue;
            wanted[wantedCount] = handle(watches[k].descriptor);
            wantedEvents[wantedCount++] = (watches[k].read ? FD_READ | FD_CLOSE : 0) |
                                          (watches[k].write ? FD_WRITE | FD_CLOSE : 0) |
                                          (watches[k].hangUp ? FD_CLOSE : 0);
        }
        for (int k = 0; k < count; ++k) {
            if (indexOf(wanted, wantedCount, sockets[k]) < 0) ::WSAEventSelect(sockets[k], nullptr, 0);
        }
        for (int k = 0; k < wantedCount; ++k) {
            int before = indexOf(sockets, count, wanted[k]);
            if (before < 0 || events[before] != wantedEvents[k]) ::WSAEventSelect(wanted[k], event, wantedEvents[k]);
        }
        std::memcpy(sockets, wanted, sizeof(SOCKET) * static_cast<std::size_t>(wantedCount));
        std::memcpy(events, wantedEvents, sizeof(long) * static_cast<std::size_t>(wantedCount));
        count = wantedCount;
    }

    static int indexOf(const SOCKET* in, int length, SOCKET socket) {
        for (int k = 0; k < length; ++k)
            if (in[k] == socket) return k;
        return -1;
    }
};

ArmedSockets& armedForThisThread() {
    thread_local ArmedSockets armed;
    return armed;
}

}   // namespace

void prepareWaits() { armedForThisThread(); }

bool waitForWakeup(Waitable wakeup, int timeoutMs) {
    DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(wakeup), limit) == WAIT_OBJECT_0;
}

int waitAny(Watch* watches, int count, int timeoutMs) {
    if (count > MAX_WATCHES) count = MAX_WATCHES;
    ArmedSockets& armed = armedForThisThread();
    if (armed.event == WSA_INVALID_EVENT) return -1;
    // What happens from here on sets the event: the test below sees what was there before.
    ::WSAResetEvent(armed.event);
    armed.arm(watches, count);

    HANDLE objects[MAXIMUM_WAIT_OBJECTS];
    DWORD objectCount = 0;
    objects[objectCount++] = armed.event;
    bool sendRoomWanted = false;
    for (int k = 0; k < count; ++k) {
        watches[k].ready = false;
        watches[k].readable = false;
        watches[k].writable = false;
        if (watches[k].object)
            objects[objectCount++] = reinterpret_cast<HANDLE>(watches[k].descriptor);
        else
            sendRoomWanted = sendRoomWanted || watches[k].write;
    }

    // A network event is recorded once, until the call that re-enables it (a receive
    // for FD_READ): readiness itself comes from the tests, before and after the sleep.
    int ready = testSockets(watches, count) + testObjects(watches, count);
    if (ready == 0 && timeoutMs != 0) {
        DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (sendRoomWanted && limit > SEND_ROOM_RECHECK_MS) limit = SEND_ROOM_RECHECK_MS;
        DWORD result = ::WaitForMultipleObjects(objectCount, objects, FALSE, limit);
        if (result == WAIT_FAILED)
            ready = -1;
        else
            ready = testSockets(watches, count) + testObjects(watches, count);
    }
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

}   // namespace waiting
