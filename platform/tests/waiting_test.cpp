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

// The waits of a thread keep what they watch from one to the next: a watch that
// changes, goes or comes back, and a socket closed and its number given to a new
// one, are each seen by the next wait as a first wait would see them.
TEST(Wait, EachWaitSeesItsOwnWatchesWhateverTheWaitsBeforeIt) {
    ConnectedPair c;
    ASSERT_TRUE(c.ready());
    waiting::Watch both[2] = {waiting::socketWatch(c.served, true), waiting::socketWatch(c.client)};
    ASSERT_EQ(waiting::waitAny(both, 2, 0), 1);
    EXPECT_TRUE(both[0].ready) << "room to send";

    // Room is no longer asked for: an idle pair has nothing for the wait.
    both[0] = waiting::socketWatch(c.served);
    EXPECT_EQ(waiting::waitAny(both, 2, 20), 0) << "nothing to read on either side";

    // A socket left out of a wait does not wake it, though it has data.
    ASSERT_EQ(net::sendBlocking(c.served, "x", 1), 1);
    waiting::Watch served = waiting::socketWatch(c.served);
    EXPECT_EQ(waiting::waitAny(&served, 1, 20), 0) << "the client's byte is not the served side's";
    waiting::Watch client = waiting::socketWatch(c.client);
    EXPECT_EQ(waiting::waitAny(&client, 1, 0), 1) << "watched again, the byte is seen";
    char byte;
    ASSERT_EQ(net::receive(c.client, &byte, 1), 1);

    // The client is closed and a new connection most likely gets its number: the
    // same watch on that number is the new socket's.
    const net::Socket oldNumber = c.client;
    net::closeSocket(c.client);
    c.client = net::connectTo(net::loopbackAddress(), net::localPort(c.listener));
    ASSERT_NE(c.client, net::NO_SOCKET);
    net::Socket newServed = net::acceptConnection(c.listener, c.stop, &c.peer);
    ASSERT_NE(newServed, net::NO_SOCKET);
    ASSERT_EQ(net::sendBlocking(newServed, "y", 1), 1);
    client = waiting::socketWatch(c.client);
    EXPECT_EQ(waiting::waitAny(&client, 1, 2000), 1)
        << "the new socket's byte (number " << c.client << ", the closed one's " << oldNumber << ")";
    EXPECT_TRUE(client.readable);
    net::closeSocket(newServed);
}

// Two watches of one socket: each gets what happened to it.
TEST(Wait, TwoWatchesOfOneSocketAreBothAnswered) {
    ConnectedPair c;
    ASSERT_TRUE(c.ready());
    ASSERT_EQ(net::sendBlocking(c.client, "x", 1), 1);
    waiting::Watch watches[2] = {waiting::socketWatch(c.served, true), waiting::socketWatch(c.served)};
    EXPECT_EQ(waiting::waitAny(watches, 2, 2000), 2);
    EXPECT_TRUE(watches[0].ready && watches[0].readable);
    EXPECT_TRUE(watches[1].ready && watches[1].readable);
}

}   // namespace
