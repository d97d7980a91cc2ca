// A signal that arrives while a receive waits must not cut it short: on POSIX the
// call fails with EINTR unless the layer calls it again, and the programs would
// take that for a socket error.
#include "net.h"
#include "connected_pair.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> signalsTaken{0};

void takeSignal(int) { signalsTaken.fetch_add(1); }

TEST(InterruptedReceive, GoesOnWaitingForTheBytes) {
    // No SA_RESTART: the system itself would otherwise restart the receive.
    struct sigaction action {};
    action.sa_handler = takeSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    ConnectedPair pair;
    ASSERT_NE(pair.served, net::NO_SOCKET) << "error " << net::lastError();
    long got = 0;
    int error = 0;
    char byte = 0;
    std::atomic<bool> returned{false};
    std::thread receiver([&] {
        got = net::receive(pair.served, &byte, 1);
        if (got < 0) error = net::lastError();
        returned = true;
    });

    // Each signal is waited for until its handler has run, so several land while
    // the receive waits; bounded in count and time.
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    const int before = signalsTaken.load();
    for (int sent = 1; sent <= 20 && !returned && std::chrono::steady_clock::now() < deadline; ++sent) {
        pthread_kill(receiver.native_handle(), SIGUSR1);
        while (signalsTaken.load() - before < sent && !returned && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    EXPECT_GT(signalsTaken.load(), 0) << "no signal reached the receiving thread";
    ASSERT_EQ(net::sendBlocking(pair.client, "x", 1), 1);
    receiver.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(got, 1) << "the receive ended with error " << error << " instead of the byte";
    EXPECT_EQ(byte, 'x');
}

}   // namespace
