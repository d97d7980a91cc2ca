// The one blocking wait: it sleeps until a socket, a wake-up or the console has
// something, and says which.
#include "net.h"
#include "connected_pair.h"
#include "thread.h"
#include "waiting.h"

#include <gtest/gtest.h>

namespace {

TEST(Wait, WakeUpFromAnotherThreadEndsTheWaitAndStaysUntilDrained) {
    waiting::Wakeup wakeup = waiting::createWakeup();
    ASSERT_NE(wakeup, waiting::NO_WAITABLE);
    thread::Thread signaller;
    ASSERT_TRUE(thread::start(
        signaller,
        [](void* w) {
        thread::sleepMs(30);
        waiting::signalWakeup(*static_cast<waiting::Wakeup*>(w));
        },
        &wakeup));
    waiting::Watch watch = waiting::objectWatch(wakeup);
    EXPECT_EQ(waiting::waitAny(&watch, 1), 1);
    EXPECT_TRUE(watch.ready);
    thread::join(signaller);

    // Still signalled: a second wait returns at once.
    watch.ready = false;
    EXPECT_EQ(waiting::waitAny(&watch, 1), 1);
    waiting::drainWakeup(wakeup);

    // Drained: a socket with data is the only thing ready.
    ConnectedPair c;
    ASSERT_NE(c.served, net::NO_SOCKET);
    ASSERT_EQ(net::sendBlocking(c.client, "x", 1), 1);
    waiting::Watch both[2] = {waiting::objectWatch(wakeup), waiting::socketWatch(c.served)};
    EXPECT_EQ(waiting::waitAny(both, 2), 1);
    EXPECT_FALSE(both[0].ready) << "the drained wake-up";
    EXPECT_TRUE(both[1].ready) << "the socket with a byte waiting";
    waiting::closeWakeup(wakeup);
}

TEST(Wait, SocketsAreReadyForWhatTheyWereWatchedFor) {
    ConnectedPair c;
    ASSERT_NE(c.served, net::NO_SOCKET);
    // An idle connection is writable but has nothing to read.
    waiting::Watch watches[2] = {waiting::socketWatch(c.served, true), waiting::socketWatch(c.client)};
    EXPECT_EQ(waiting::waitAny(watches, 2), 1);
    EXPECT_TRUE(watches[0].ready) << "room to send";
    EXPECT_FALSE(watches[1].ready) << "nothing to read";

    // Data that arrives while the wait sleeps wakes it.
    struct Later {
        net::Socket socket;
    } later{c.served};
    thread::Thread sender;
    ASSERT_TRUE(thread::start(
        sender,
        [](void* l) {
        thread::sleepMs(30);
        net::sendBlocking(static_cast<Later*>(l)->socket, "hello", 5);
        },
        &later));
    waiting::Watch reading = waiting::socketWatch(c.client);
    EXPECT_EQ(waiting::waitAny(&reading, 1), 1);
    EXPECT_TRUE(reading.ready);
    thread::join(sender);
    char buffer[8];
    EXPECT_EQ(net::receive(c.client, buffer, sizeof buffer), 5);
    EXPECT_FALSE(net::isReadable(c.client));
}

}   // namespace
