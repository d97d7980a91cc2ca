// The datagram calls over 127.0.0.1, the same cases on both systems. The socket
// library is started by net_test.cpp's environment.
#include "net.h"
#include "waiting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Port 0 lets the system choose a free port, which is read back into `port`. It stays -1 when the
// socket or the bind fails, so tests check for a port above 0 before they use the socket.
struct BoundUdp {
    net::Socket socket = net::createUdpSocket();
    int port = -1;
    BoundUdp() {
        if (socket != net::NO_SOCKET && net::bindDatagramPort(socket, 0) == 0) port = net::localPort(socket);
    }
    ~BoundUdp() {
        if (socket != net::NO_SOCKET) net::closeSocket(socket);
    }
    BoundUdp(const BoundUdp&) = delete;
    BoundUdp& operator=(const BoundUdp&) = delete;
};

// Ten seconds is the limit, so a datagram that never arrives fails the test instead of hanging it.
// A timeout gives 0 from waitAny() and so false.
bool waitReadable(net::Socket socket) {
    waiting::Watch watch = waiting::socketWatch(socket);
    return waiting::waitAny(&watch, 1, 10000) == 1 && watch.readable;
}

TEST(Datagrams, GoToTheAddressAndComeBackWithTheSender) {
    BoundUdp server;
    BoundUdp client;
    ASSERT_GT(server.port, 0) << "error " << net::lastError();
    ASSERT_GT(client.port, 0);
    char buffer[16];
    std::uint32_t from = 0;
    int fromPort = 0;
    EXPECT_EQ(net::receiveDatagram(server.socket, buffer, sizeof buffer, &from, &fromPort), -1);
    EXPECT_TRUE(net::wouldBlock(net::lastError())) << "nothing waits: no waiting either";

    ASSERT_EQ(net::sendDatagram(client.socket, "LANCHAT?1", 9, net::loopbackAddress(), server.port), 9);
    ASSERT_TRUE(waitReadable(server.socket)) << "a datagram wakes the wait";
    ASSERT_EQ(net::receiveDatagram(server.socket, buffer, sizeof buffer, &from, &fromPort), 9);
    EXPECT_EQ(std::string(buffer, 9), "LANCHAT?1");
    EXPECT_EQ(from, net::loopbackAddress());
    EXPECT_EQ(fromPort, client.port);

    // The answer goes to exactly the address and port that receiveDatagram() filled in, which
    // shows that sendDatagram() takes them in the same form and byte order.
    ASSERT_EQ(net::sendDatagram(server.socket, "answer", 6, from, fromPort), 6);
    ASSERT_TRUE(waitReadable(client.socket));
    EXPECT_EQ(net::receiveDatagram(client.socket, buffer, sizeof buffer, &from, &fromPort), 6);
    EXPECT_EQ(fromPort, server.port);
}

TEST(Datagrams, ALongOneIsCutAndSaysSo) {
    BoundUdp server;
    BoundUdp client;
    ASSERT_GT(server.port, 0);
    const std::string longOne(100, 'x');
    ASSERT_EQ(net::sendDatagram(client.socket, longOne.data(), longOne.size(), net::loopbackAddress(), server.port),
              100);
    ASSERT_TRUE(waitReadable(server.socket));
    char buffer[10];
    std::uint32_t from = 0;
    int fromPort = 0;
    // 100 bytes were sent into room for 10. A result above the buffer's size is how a caller
    // learns of the cut; only the first 10 bytes of the buffer may be read then.
    EXPECT_GT(net::receiveDatagram(server.socket, buffer, sizeof buffer, &from, &fromPort), 10);
    EXPECT_EQ(net::receiveDatagram(server.socket, buffer, sizeof buffer, &from, &fromPort), -1)
        << "the rest of it is gone, not a datagram of its own";
}

TEST(Datagrams, APortIsBoundByOneSocketAlone) {
    BoundUdp first;
    ASSERT_GT(first.port, 0);
    net::Socket second = net::createUdpSocket();
    ASSERT_NE(second, net::NO_SOCKET);
    EXPECT_NE(net::bindDatagramPort(second, first.port), 0);
    EXPECT_TRUE(net::isAddressInUse(net::lastError())) << net::lastError();
    net::closeSocket(second);
}

TEST(Datagrams, InterfaceBroadcastAddressesLeaveOutLoopbackAndRepeats) {
    std::uint32_t addresses[net::MAX_BROADCAST_ADDRESSES];
    int count = net::interfaceBroadcastAddresses(addresses, net::MAX_BROADCAST_ADDRESSES);
    // Zero is a valid count, for a machine with no broadcast interface besides loopback; the loop
    // then checks nothing.
    ASSERT_GE(count, 0);
    ASSERT_LE(count, net::MAX_BROADCAST_ADDRESSES);
    for (int k = 0; k < count; ++k) {
        EXPECT_NE(addresses[k] & 0xFF, 127u) << "no loopback network";   // network order: first byte
        // Each address is compared with those before it, so every pair is checked once.
        for (int j = 0; j < k; ++j) EXPECT_NE(addresses[j], addresses[k]);
    }
    // With room for nothing the result is 0, not an error.
    EXPECT_EQ(net::interfaceBroadcastAddresses(addresses, 0), 0);
}

}   // namespace
