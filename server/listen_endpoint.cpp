#include "listen_endpoint.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <initializer_list>

namespace {

void callHook(ListenEndpoint::Hook hook, ListenEndpoint& endpoint) {
    if (hook) hook(endpoint);
}

}  // namespace

ListenEndpoint::~ListenEndpoint() {
    if (acceptThreadStarted) stopAcceptThread();
    if (wakeup != net::NO_SOCKET) net::closeSocket(wakeup);
}

int ListenEndpoint::startEndpoint() {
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
    return code != 0 ? code : -1;
}

int ListenEndpoint::startAcceptThread() {
    wakeup = net::createWakeup();
    // Signals are the main thread's, where the terminal's handlers expect them; the
    // new thread inherits this mask. Faults still reach the thread that causes them.
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    acceptThreadStarted = pthread_create(&acceptThread, nullptr, acceptThreadEntry, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 0;
}

void* ListenEndpoint::acceptThreadEntry(void* endpoint) {
    static_cast<ListenEndpoint*>(endpoint)->runAcceptThread();
    return nullptr;
}

void ListenEndpoint::runAcceptThread() {
    for (;;) {
        std::uint32_t peerAddress = 0;
        int connection = net::acceptConnection(listenSocket, &peerAddress);
        if (connection < 0) {
            int code = net::lastError();
            bool stopRequested;
            {
                std::lock_guard<std::mutex> lock(handoffMutex);
                stopRequested = stopping;
            }
            // shutdown() of the listening socket is how the main thread stops us.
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
            closeSlot(pending);
            pending.ready.store(false, std::memory_order_release);
        }
    }
    acceptStatus.store(0, std::memory_order_release);
}

void ListenEndpoint::raisePending() {
    {
        std::lock_guard<std::mutex> lock(handoffMutex);
        pending.ready.store(true, std::memory_order_release);
    }
    handoffChanged.notify_all();
    net::signalWakeup(wakeup);
}

// The main thread may be waiting for a connection: it is woken to see that none can come.
void ListenEndpoint::endWithError(int code) {
    {
        std::lock_guard<std::mutex> lock(handoffMutex);
        acceptStatus.store(code, std::memory_order_release);
    }
    handoffChanged.notify_all();
    net::signalWakeup(wakeup);
}

bool ListenEndpoint::pauseBeforeRetry() {
    std::unique_lock<std::mutex> lock(handoffMutex);
    handoffChanged.wait_for(lock, std::chrono::milliseconds(ACCEPT_RETRY_PAUSE_MS), [this] { return stopping; });
    return !stopping;
}

bool ListenEndpoint::waitUntilTaken() {
    std::unique_lock<std::mutex> lock(handoffMutex);
    handoffChanged.wait(lock, [this] { return !pending.ready.load(std::memory_order_acquire) || stopping; });
    return !pending.ready.load(std::memory_order_acquire);
}

bool ListenEndpoint::waitForPending() {
    std::unique_lock<std::mutex> lock(handoffMutex);
    handoffChanged.wait(lock, [this] { return isPendingReady() || acceptThreadEnded(); });
    return isPendingReady();
}

void ListenEndpoint::releasePending() {
    {
        std::lock_guard<std::mutex> lock(handoffMutex);
        pending.ready.store(false, std::memory_order_release);
    }
    handoffChanged.notify_all();
}

void ListenEndpoint::stopAcceptThread() {
    {
        std::lock_guard<std::mutex> lock(handoffMutex);
        stopping = true;
    }
    handoffChanged.notify_all();
    if (listenSocket != net::NO_SOCKET) net::shutdownListening(listenSocket);
    if (acceptThreadStarted) pthread_join(acceptThread, nullptr);
    acceptThreadStarted = false;
    if (listenSocket != net::NO_SOCKET) net::closeSocket(listenSocket);
    listenSocket = net::NO_SOCKET;
}
