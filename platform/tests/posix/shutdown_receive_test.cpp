// A shutdown wakes a receive that another thread is blocked in, as the web bridge
// needs to end a participant's reader. Winsock (and wine) give no such promise: there
// only closing the socket ends a blocked receive, so this holds on POSIX only.
#include "net.h"
#include "connected_pair.h"
#include "thread.h"

#include <gtest/gtest.h>

namespace {

TEST(Sockets, ShutdownEndsABlockedReceiveAndThePeerSeesTheEnd) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.ready());
    struct Receive {
        net::Socket socket;
        long result = -2;
    } receive{pair.client};
    thread::Thread receiver;
    ASSERT_TRUE(thread::start(
        receiver,
        [](void* r) {
        auto* self = static_cast<Receive*>(r);
        char buffer[16];
        self->result = net::receive(self->socket, buffer, sizeof buffer);
        },
        &receive));
    thread::sleepMs(50);   // most likely blocked by now; the result is the same if not
    net::shutdownConnection(pair.client);
    thread::join(receiver);
    EXPECT_EQ(receive.result, 0) << "the receive ends as if the peer had closed";
    char buffer[16];
    EXPECT_EQ(net::receive(pair.served, buffer, sizeof buffer), 0) << "the peer reads the end of the connection";
}

}   // namespace
