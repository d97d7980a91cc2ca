/*
 * Checks the socket layer under the login: turning text into an IPv4 address and connecting within
 * a time limit. Addresses pass between the calls as 32-bit values in network byte order, which
 * networkOrder() builds for the comparisons. The connect test runs one body against a port that
 * answers, one that refuses and one that stays silent, and compares the result with the platform's
 * own error code. It also checks that the socket is blocking again afterwards.
 */
#include "fake_server.h"
#include "net.h"

#include "test_platform.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// An address as it goes into a socket address: network byte order in memory.
std::uint32_t networkOrder(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t value;
    static_assert(sizeof value == sizeof bytes);
    // Copying the bytes keeps their order in memory on any processor; building the value with
    // shifts would depend on its endianness.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(net::startup(), 0); }
    void TearDown() override { net::cleanup(); }
};

TEST_F(NetTest, DottedTextIsDecidedLikeInetAddr) {
    std::uint32_t address = 0;
    ASSERT_TRUE(net::parseDottedAddress("192.168.1.20", &address));
    EXPECT_EQ(address, networkOrder(192, 168, 1, 20));
    EXPECT_TRUE(net::parseDottedAddress("0.0.0.0", &address));
    // inet_addr reports failure with the value of all ones, which is also this address, so the two
    // cannot be told apart.
    EXPECT_FALSE(net::parseDottedAddress("255.255.255.255", &address)) << "its value marks no address";
    EXPECT_FALSE(net::parseDottedAddress("localhost", &address));
    EXPECT_FALSE(net::parseDottedAddress("1.2.3.4.5", &address));
    EXPECT_FALSE(net::parseDottedAddress("", &address));
}

TEST_F(NetTest, LookUpGivesAnIPv4Address) {
    std::uint32_t address = 0;
    ASSERT_TRUE(net::lookUpAddress("localhost", &address));
    EXPECT_EQ(address, networkOrder(127, 0, 0, 1));
    EXPECT_FALSE(net::lookUpAddress("no.such.host.invalid", &address));
}

enum class Peer { Listening, Closed, Silent };

struct ConnectCase : NamedCase {
    Peer peer;
    // A function and not a number, because the codes differ between platforms; the test calls it
    // when it compares.
    int (*error)();     // what connectWithTimeout gives
    bool unreachable;   // taken as "no server at this address"
};

class ConnectTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectTest, GivesUpInTimeAndLeavesABlockingSocket) {
    constexpr int TIMEOUT_MS = 300;
    const ConnectCase& c = GetParam();
    FakeServer listening;
    ClosedPort closed;
    SilentPort silent;
    ASSERT_TRUE(silent.ready()) << "cannot fill a listen queue";
    const int port = c.peer == Peer::Listening ? listening.port()
                     : c.peer == Peer::Closed  ? closed.port()
                                               : silent.port();
    const net::Socket socket = net::createTcpSocket();
    ASSERT_NE(socket, net::NO_SOCKET) << "error " << net::lastError();
    // The steady clock does not jump when the system time is set, so the measured wait stays
    // valid.
    const auto start = std::chrono::steady_clock::now();
    const int result = net::connectWithTimeout(socket, networkOrder(127, 0, 0, 1), port, TIMEOUT_MS);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(result, c.error());
    EXPECT_EQ(net::isUnreachable(result), c.unreachable);
    if (c.peer == Peer::Silent) {
        // For 300 ms the accepted wait is 300 up to 2999 ms: the lower bound catches an early end,
        // and the wide upper one allows for a busy machine.
        EXPECT_GE(waited.count(), TIMEOUT_MS) << "gave up before its time";
        EXPECT_LT(waited.count(), 10 * TIMEOUT_MS) << "the time-out was not kept";
    }
    if (canTellBlockingMode()) {
        EXPECT_TRUE(isBlocking(socket)) << "the login's receive needs a blocking socket";
    }
    net::closeSocket(socket);
}

const ConnectCase CONNECT_CASES[] = {
    {"Answered", Peer::Listening, [] { return 0; }, false},
    {"Refused", Peer::Closed, refusedError, true},
    {"NeverAnswered", Peer::Silent, timedOutError, true},
};

INSTANTIATE_TEST_SUITE_P(Peers, ConnectTest, ::testing::ValuesIn(CONNECT_CASES), caseName);

}   // namespace
