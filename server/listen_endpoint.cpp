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
    waiting::closeWakeup(stopAccepting_);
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
    stopAccepting_ = waiting::createWakeup();
    if (wakeup_ != waiting::NO_WAITABLE && stopAccepting_ != waiting::NO_WAITABLE &&
        thread::start(acceptThread_, acceptThreadEntry, this))
        return 0;
    int code = net::lastError();
    if (code == 0 || code == -1) code = -2;   // -1 would mean "still running"
    acceptStatus.store(code, std::memory_order_release);
    return code;
}

void ListenEndpoint::acceptThreadEntry(void* endpoint) { static_cast<ListenEndpoint*>(endpoint)->runAcceptThread(); }

void ListenEndpoint::runAcceptThread() {
    for (;;) {
        std::uint32_t peerAddress = 0;
        net::Socket connection = net::acceptConnection(listenSocket, stopAccepting_, &peerAddress);
        if (connection == net::NO_SOCKET) {
            int code = net::lastError();
            bool stopRequested;
            {
                std::lock_guard<std::mutex> lock(handoffMutex_);
                stopRequested = stopping_;
            }
            if (stopRequested) break;
            if (net::isTransientAcceptError(code)) continue;
            if (net::isResourceShortage(code)) {
                // The connection waits in the listen queue until a descriptor is free.
                if (!pauseBeforeRetry()) break;
                continue;
            }
            endWithError(code);
            return;
        }
        pending.socket = connection;
        net::lookUpHostName(peerAddress, pending.hostName, sizeof pending.hostName);
        net::formatAddress(peerAddress, pending.ipText, sizeof pending.ipText);
        raisePending();
        if (!waitUntilTaken()) {
            // Nobody takes connections any more: close it, so that the shutdown can end.
            closeConnection(pending);
            pending.ready.store(false, std::memory_order_release);
        }
    }
    acceptStatus.store(0, std::memory_order_release);
}

// The main thread waits on the wake-up, not on the condition variable.
void ListenEndpoint::raisePending() {
    pending.ready.store(true, std::memory_order_release);
    waiting::signalWakeup(wakeup_);
}

// The main thread may be waiting for a connection: it is woken to see that none can come.
void ListenEndpoint::endWithError(int code) {
    acceptStatus.store(code, std::memory_order_release);
    waiting::signalWakeup(wakeup_);
}

bool ListenEndpoint::pauseBeforeRetry() {
    std::unique_lock<std::mutex> lock(handoffMutex_);
    handoffChanged_.wait_for(lock, std::chrono::milliseconds(ACCEPT_RETRY_PAUSE_MS), [this] { return stopping_; });
    return !stopping_;
}

bool ListenEndpoint::waitUntilTaken() {
    std::unique_lock<std::mutex> lock(handoffMutex_);
    handoffChanged_.wait(lock, [this] { return !pending.ready.load(std::memory_order_acquire) || stopping_; });
    return !pending.ready.load(std::memory_order_acquire);
}

void ListenEndpoint::releasePending() {
    {
        std::lock_guard<std::mutex> lock(handoffMutex_);
        pending.ready.store(false, std::memory_order_release);
    }
    handoffChanged_.notify_all();
}

void ListenEndpoint::stopAcceptThread() {
    {
        std::lock_guard<std::mutex> lock(handoffMutex_);
        stopping_ = true;
    }
    handoffChanged_.notify_all();
    waiting::signalWakeup(stopAccepting_);
    thread::join(acceptThread_);
    if (listenSocket != net::NO_SOCKET) net::closeSocket(listenSocket);
    listenSocket = net::NO_SOCKET;
}
