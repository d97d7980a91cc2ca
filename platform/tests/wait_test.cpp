// The one blocking wait: it sleeps until a socket, a wake-up or the console has
// something, and says which.
#include "net.h"
#include "connected_pair.h"
#include "thread.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

TEST(Wait, WakeUpFromAnotherThreadEndsTheWaitAndStaysUntilDrained) {
    net::Wakeup wakeup = net::createWakeup();
    ASSERT_NE(wakeup, net::NO_WAITABLE);
    thread::Thread signaller;
    ASSERT_TRUE(thread::start(signaller, [](void* w) {
        thread::sleepMs(30);
        net::signalWakeup(*static_cast<net::Wakeup*>(w));
    }, &wakeup));
    net::Watch watch = net::objectWatch(wakeup);
    EXPECT_EQ(net::waitAny(&watch, 1), 1);
    EXPECT_TRUE(watch.ready);
    thread::join(signaller);

    // Still signalled: a second wait returns at once.
    watch.ready = false;
    EXPECT_EQ(net::waitAny(&watch, 1), 1);
    net::drainWakeup(wakeup);

    // Drained: a socket with data is the only thing ready.
    ConnectedPair c;
    ASSERT_NE(c.served, net::NO_SOCKET);
    ASSERT_EQ(net::sendBlocking(c.client, "x", 1), 1);
    net::Watch both[2] = {net::objectWatch(wakeup), net::socketWatch(c.served)};
    EXPECT_EQ(net::waitAny(both, 2), 1);
    EXPECT_FALSE(both[0].ready) << "the drained wake-up";
    EXPECT_TRUE(both[1].ready) << "the socket with a byte waiting";
    net::closeWakeup(wakeup);
}

TEST(Wait, SocketsAreReadyForWhatTheyWereWatchedFor) {
    ConnectedPair c;
    ASSERT_NE(c.served, net::NO_SOCKET);
    // An idle connection is writable but has nothing to read.
    net::Watch watches[2] = {net::socketWatch(c.served, true), net::socketWatch(c.client)};
    EXPECT_EQ(net::waitAny(watches, 2), 1);
    EXPECT_TRUE(watches[0].ready) << "room to send";
    EXPECT_FALSE(watches[1].ready) << "nothing to read";

    // Data that arrives while the wait sleeps wakes it.
    struct Later {
        net::Socket socket;
    } later{c.served};
    thread::Thread sender;
    ASSERT_TRUE(thread::start(sender, [](void* l) {
        thread::sleepMs(30);
        net::sendBlocking(static_cast<Later*>(l)->socket, "hello", 5);
    }, &later));
    net::Watch reading = net::socketWatch(c.client);
    EXPECT_EQ(net::waitAny(&reading, 1), 1);
    EXPECT_TRUE(reading.ready);
    thread::join(sender);
    char buffer[8];
    EXPECT_EQ(net::receive(c.client, buffer, sizeof buffer), 5);
    EXPECT_FALSE(net::isReadable(c.client));
}

}  // namespace
