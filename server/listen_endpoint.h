// The listening socket and the thread that accepts connections on it, handing
// them one at a time, in the order they came, to the main thread. The accept
// thread accepts on while the connections before wait for their host names
// (name_lookup.h), so that look-ups run side by side.
#pragma once

#include "name_lookup.h"
#include "peer_connection.h"

#include "thread.h"
#include "waiting.h"

#include <atomic>
#include <chrono>
#include <cstdint>

inline constexpr int LISTEN_BACKLOG = 256;
// Connections accepted whose turn in the hand-off has not come: a whole chat's,
// so that all its names are looked up at once; later ones wait in the listen queue.
inline constexpr int ACCEPTED_QUEUE_SIZE = MAX_CLIENTS;
// How long the accept thread waits before it tries again when descriptors or memory ran out.
inline constexpr int ACCEPT_RETRY_PAUSE_MS = 100;

// The hand-off record: the accept thread fills the connection fields and only then
// raises ready (release); the main thread reads them after seeing ready (acquire)
// and lowers it when it has taken or rejected the connection.
struct PendingConnection : PeerConnection {
    std::atomic<bool> ready{false};
};

struct ListenEndpoint {
    using Hook = void (*)(ListenEndpoint&);

    int port = 0;                        // host order; 0 asks for any free port
    std::atomic<int> acceptStatus{-1};   // -1 while the accept thread may run, then 0 or its error
    net::Socket listenSocket = net::NO_SOCKET;
    PendingConnection pending;
    Hook onSocketsReady = nullptr;   // progress hooks; a null hook is skipped
    Hook onSocketCreated = nullptr;
    Hook onServerCreated = nullptr;
    Hook onWaiting = nullptr;

    ListenEndpoint() = default;
    ListenEndpoint(const ListenEndpoint&) = delete;
    ListenEndpoint& operator=(const ListenEndpoint&) = delete;
    ~ListenEndpoint();

    // 0, or the socket library's error code when it cannot be started.
    int startEndpoint();
    // 0, -1 when bind or listen failed without an error code, or the error code.
    int bindAndListen();
    // 0, or the system's error code when the accept thread or its wake-ups could
    // not be made (-2 when it gave none); acceptStatus then holds it as well.
    int startAcceptThread();

    // Main thread: the acquiring test of ready.
    bool isPendingReady() const { return pending.ready.load(std::memory_order_acquire); }
    // The accept thread has stored its final status: no connection comes any more.
    bool acceptThreadEnded() const { return acceptStatus.load(std::memory_order_acquire) != -1; }
    // Main thread: lowers ready after taking or rejecting the pending connection.
    void releasePending();
    // Readable when the accept thread has raised ready or ended since the last drain;
    // lets a blocking wait of the main thread include the hand-off.
    waiting::Wakeup wakeupDescriptor() const { return wakeup_; }

    // Shutdown: stops the accept thread (a connection still waiting in the hand-off
    // is closed, so this always ends), waits until it has stored acceptStatus and
    // closes the listening socket.
    void stopAcceptThread();

private:
    using Clock = std::chrono::steady_clock;
    // A connection accepted and not yet handed over.
    struct Accepted {
        net::Socket socket = net::NO_SOCKET;
        std::uint32_t address = 0;      // the peer's, network order
        NameLookup* lookup = nullptr;   // nullptr: no name is looked up
        Clock::time_point giveUpAt{};   // the name is not waited for beyond this
    };

    int abandonListenSocket();
    static void acceptThreadEntry(void* endpoint);
    void runAcceptThread();
    void queueAccepted(net::Socket connection, std::uint32_t address);
    void handOverDue(Clock::time_point now);
    int msUntilDue(Clock::time_point now) const;
    void raisePending();
    void endWithError(int code);
    void closeNotHandedOver();

    std::atomic<bool> stopping_{false};
    waiting::Wakeup wakeup_ = waiting::NO_WAITABLE;   // raised with ready, for the main thread's waits
    // Wakes the accept thread in its one wait: a stop, a look-up that ended, the hand-off freed.
    waiting::Wakeup attention_ = waiting::NO_WAITABLE;
    Accepted accepted_[ACCEPTED_QUEUE_SIZE];   // a ring, oldest at acceptedFirst_; the accept thread's alone
    int acceptedFirst_ = 0;
    int acceptedCount_ = 0;
    Clock::time_point retryAcceptAt_{};   // after a lack of descriptors or memory
    thread::Thread acceptThread_;
    bool libraryStarted_ = false;   // the socket library is ours to release
};
