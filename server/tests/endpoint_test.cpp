// The listening endpoint and its accept thread, in process, on a free port.
#include "listen_endpoint.h"

#include "tcp_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>

namespace {

struct StartedEndpoint {
    ListenEndpoint endpoint;
    StartedEndpoint() {
        EXPECT_EQ(endpoint.startEndpoint(), 0);
        EXPECT_EQ(endpoint.bindAndListen(), 0);
        EXPECT_EQ(endpoint.startAcceptThread(), 0);
    }
    int port() const { return net::localPort(endpoint.listenSocket); }
};

TEST(ListenEndpoint, HooksRunInOrderOfTheStartSteps) {
    static std::string steps;
    steps.clear();
    ListenEndpoint endpoint;
    endpoint.onSocketsReady = [](ListenEndpoint&) { steps += "ready "; };
    endpoint.onSocketCreated = [](ListenEndpoint&) { steps += "created "; };
    endpoint.onServerCreated = [](ListenEndpoint&) { steps += "bound "; };
    endpoint.onWaiting = [](ListenEndpoint&) { steps += "listening"; };
    EXPECT_EQ(endpoint.startEndpoint(), 0);
    EXPECT_EQ(endpoint.bindAndListen(), 0);
    EXPECT_EQ(steps, "ready created bound listening");
}

TEST(ListenEndpoint, BindOnATakenPortReturnsTheErrorCode) {
    StartedEndpoint first;
    ListenEndpoint second;
    second.port = first.port();
    static bool waiting = false;
    second.onWaiting = [](ListenEndpoint&) { waiting = true; };
    EXPECT_EQ(second.startEndpoint(), 0);
    EXPECT_EQ(second.bindAndListen(), EADDRINUSE);
    EXPECT_EQ(second.listenSocket, net::NO_SOCKET);
    EXPECT_FALSE(waiting);
}

TEST(ListenEndpoint, HandsOverOneConnectionAtATime) {
    StartedEndpoint started;
    ListenEndpoint& endpoint = started.endpoint;
    TcpClient first(started.port());
    TcpClient second(started.port());
    first.send("1");
    second.send("2");

    for (const char* expected : {"1", "2"}) {
        endpoint.waitForPending();
        ASSERT_TRUE(endpoint.isPendingReady());
        EXPECT_STREQ(endpoint.pending.ipText, "127.0.0.1");
        EXPECT_EQ(endpoint.pending.hostName, loopbackHostName());
        // Accepted in order: the connection in the hand-off is the one that sent `expected`.
        char byte = 0;
        EXPECT_EQ(net::receive(endpoint.pending.socket, &byte, 1), 1);
        EXPECT_EQ(byte, expected[0]);
        closeConnection(endpoint.pending);
        endpoint.releasePending();
    }
    EXPECT_TRUE(first.closedWithoutData());
    endpoint.stopAcceptThread();
    EXPECT_EQ(endpoint.acceptStatus.load(), 0);
}

TEST(ListenEndpoint, StopWhileBlockedInAcceptIsTheNormalStop) {
    StartedEndpoint started;
    EXPECT_EQ(started.endpoint.acceptStatus.load(), -1);
    started.endpoint.stopAcceptThread();
    EXPECT_EQ(started.endpoint.acceptStatus.load(), 0);
    EXPECT_EQ(started.endpoint.listenSocket, net::NO_SOCKET);
}

TEST(ListenEndpoint, LastingAcceptErrorEndsTheWaitForConnections) {
    StartedEndpoint started;
    // accept() fails with EINVAL from now on (a POSIX test: the platform layer never shuts a listener down).
    ::shutdown(static_cast<int>(started.endpoint.listenSocket), SHUT_RDWR);
    EXPECT_FALSE(started.endpoint.waitForPending());
    EXPECT_EQ(started.endpoint.acceptStatus.load(), EINVAL);
}

TEST(ListenEndpoint, StopClosesAConnectionStillWaitingInTheHandOff) {
    StartedEndpoint started;
    TcpClient waiting(started.port());
    TcpClient queued(started.port());
    started.endpoint.waitForPending();
    started.endpoint.stopAcceptThread();   // must end although nobody takes the connection
    EXPECT_EQ(started.endpoint.acceptStatus.load(), 0);
    EXPECT_FALSE(started.endpoint.isPendingReady());
    EXPECT_TRUE(waiting.closedWithoutData());
    EXPECT_TRUE(queued.closedWithoutData());
}

}  // namespace
