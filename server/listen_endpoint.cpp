#include "listen_endpoint.h"

#include <chrono>
#include <cstdint>

namespace {

void callHook(ListenEndpoint::Hook hook, ListenEndpoint& endpoint) {
    if (hook) hook(endpoint);
}

}   // namespace

ListenEndpoint::~ListenEndpoint() {
    if (acceptThread_.started) stopAcceptThread();
    waiting::closeWakeup(wakeup_);
    waiting::closeWakeup(attention_);
    if (libraryStarted_) net::cleanup();
}

int ListenEndpoint::startEndpoint() {
    int code = net::startup();
    if (code != 0) return code;
    libraryStarted_ = true;
    callHook(onSocketsReady, *this);
    listenSocket = net::createTcpSocket();   // a failure shows at bind
    callHook(onSocketCreated, *this);
    return 0;
}

int ListenEndpoint::bindAndListen() {
    if (net::bindAnyAddress(listenSocket, port) != 0) return abandonListenSocket();
    callHook(onServerCreated, *this);
    if (net::startListening(listenSocket, LISTEN_BACKLOG) != 0) return abandonListenSocket();
    callHook(onWaiting, *this);
    return 0;
}

// After a failed bind or listen: the error code of that call, or -1 when there is
// none; the listening socket is closed.
int ListenEndpoint::abandonListenSocket() {
    int code = net::lastError();
    if (listenSocket != net::NO_SOCKET) net::closeSocket(listenSocket);
    listenSocket = net::NO_SOCKET;
    net::cleanup();
    libraryStarted_ = false;
    return code != 0 ? code : -1;
}

// A failure is stored as the accept thread's final status too, so that a wait for
// connections ends at once instead of waiting for a thread that never ran.
int ListenEndpoint::startAcceptThread() {
    wakeup_ = waiting::createWakeup();
    attention_ = waiting::createWakeup();
    if (wakeup_ != waiting::NO_WAITABLE && attention_ != waiting::NO_WAITABLE &&
        thread::start(acceptThread_, acceptThreadEntry, this))
        return 0;
    int code = net::lastError();
    if (code == 0 || code == -1) code = -2;   // -1 would mean "still running"
    acceptStatus.store(code, std::memory_order_release);
    return code;
}

void ListenEndpoint::acceptThreadEntry(void* endpoint) { static_cast<ListenEndpoint*>(endpoint)->runAcceptThread(); }

// One wait for everything: a connection, the head's name (or its time to give up on
// it), the hand-off freed, the end of a pause after a lack of descriptors, a stop.
void ListenEndpoint::runAcceptThread() {
    for (;;) {
        // Drained before the tests, so that whatever changes after them ends the wait.
        waiting::drainWakeup(attention_);
        if (stopping_.load(std::memory_order_acquire)) break;
        Clock::time_point now = Clock::now();
        handOverDue(now);
        int timeoutMs = msUntilDue(now);
        const bool paused = now < retryAcceptAt_;
        if (paused) {
            int pauseMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(retryAcceptAt_ - now).count());
            if (timeoutMs < 0 || pauseMs < timeoutMs) timeoutMs = pauseMs;
        }
        if (paused || acceptedCount_ == ACCEPTED_QUEUE_SIZE) {
            // A wait that needs no descriptor: a pause comes when none is left.
            waiting::waitForWakeup(attention_, timeoutMs);
            continue;
        }
        std::uint32_t peerAddress = 0;
        net::Socket connection = net::acceptConnection(listenSocket, attention_, &peerAddress, timeoutMs);
        if (connection != net::NO_SOCKET) {
            queueAccepted(connection, peerAddress);
            continue;
        }
        int code = net::lastError();
        if (code == net::INTERRUPTED || net::isTransientAcceptError(code)) continue;
        if (net::isResourceShortage(code)) {
            // The connection waits in the listen queue until a descriptor is free.
            retryAcceptAt_ = Clock::now() + std::chrono::milliseconds(ACCEPT_RETRY_PAUSE_MS);
            continue;
        }
        closeNotHandedOver();
        endWithError(code);
        return;
    }
    // Nobody takes connections any more: they are closed, so that the shutdown can end.
    if (pending.ready.load(std::memory_order_acquire)) {
        closeConnection(pending);
        pending.ready.store(false, std::memory_order_release);
    }
    closeNotHandedOver();
    acceptStatus.store(0, std::memory_order_release);
}

void ListenEndpoint::queueAccepted(net::Socket connection, std::uint32_t address) {
    Accepted& entry = accepted_[(acceptedFirst_ + acceptedCount_) % ACCEPTED_QUEUE_SIZE];
    entry.socket = connection;
    entry.address = address;
    entry.lookup = startNameLookup(address, attention_);
    entry.giveUpAt = Clock::now() + NAME_LOOKUP_LIMIT;
    ++acceptedCount_;
}

// The oldest connection goes into a free hand-off once its name has come or it has
// waited NAME_LOOKUP_LIMIT for it; then with an empty name, as a peer without one.
void ListenEndpoint::handOverDue(Clock::time_point now) {
    if (acceptedCount_ == 0 || pending.ready.load(std::memory_order_acquire)) return;
    Accepted& head = accepted_[acceptedFirst_];
    char name[NICK_SIZE] = {};
    if (head.lookup != nullptr) {
        if (!lookedUpName(head.lookup, name, sizeof name) && now < head.giveUpAt) return;
        releaseNameLookup(head.lookup);
        head.lookup = nullptr;
    }
    pending.socket = head.socket;
    protocol::copyText(pending.hostName, sizeof pending.hostName, name);
    net::formatAddress(head.address, pending.ipText, sizeof pending.ipText);
    head = Accepted{};
    acceptedFirst_ = (acceptedFirst_ + 1) % ACCEPTED_QUEUE_SIZE;
    --acceptedCount_;
    raisePending();
}

// How long the accept thread may wait before the head is due: -1 (no limit) when
// nothing waits for the hand-off or the hand-off is taken, whose freeing wakes it.
int ListenEndpoint::msUntilDue(Clock::time_point now) const {
    if (acceptedCount_ == 0 || pending.ready.load(std::memory_order_acquire)) return -1;
    const Clock::time_point due = accepted_[acceptedFirst_].giveUpAt;
    if (due <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

// The main thread waits on the wake-up.
void ListenEndpoint::raisePending() {
    pending.ready.store(true, std::memory_order_release);
    waiting::signalWakeup(wakeup_);
}

// The main thread may be waiting for a connection: it is woken to see that none can come.
void ListenEndpoint::endWithError(int code) {
    acceptStatus.store(code, std::memory_order_release);
    waiting::signalWakeup(wakeup_);
}

void ListenEndpoint::closeNotHandedOver() {
    for (; acceptedCount_ > 0; --acceptedCount_) {
        Accepted& entry = accepted_[acceptedFirst_];
        if (entry.lookup != nullptr) releaseNameLookup(entry.lookup);
        net::closeSocket(entry.socket);
        entry = Accepted{};
        acceptedFirst_ = (acceptedFirst_ + 1) % ACCEPTED_QUEUE_SIZE;
    }
}

void ListenEndpoint::releasePending() {
    pending.ready.store(false, std::memory_order_release);
    waiting::signalWakeup(attention_);
}

void ListenEndpoint::stopAcceptThread() {
    stopping_.store(true, std::memory_order_release);
    waiting::signalWakeup(attention_);
    thread::join(acceptThread_);
    if (listenSocket != net::NO_SOCKET) net::closeSocket(listenSocket);
    listenSocket = net::NO_SOCKET;
}
