#include "fake_server.h"
#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>


namespace {

TEST(NetTest, DottedTextIsDecidedLikeInetAddr) {
    net::Ipv4Address address;
    ASSERT_TRUE(net::parseDottedIPv4("192.168.1.20", &address));
    EXPECT_EQ(address.networkOrder, htonl(0xC0A80114));
    EXPECT_TRUE(net::parseDottedIPv4("0.0.0.0", &address));
    EXPECT_FALSE(net::parseDottedIPv4("255.255.255.255", &address)) << "its value marks no address";
    EXPECT_FALSE(net::parseDottedIPv4("localhost", &address));
    EXPECT_FALSE(net::parseDottedIPv4("1.2.3.4.5", &address));
    EXPECT_FALSE(net::parseDottedIPv4("", &address));
}

TEST(NetTest, LookUpGivesAnIPv4Address) {
    net::Ipv4Address address;
    ASSERT_TRUE(net::lookUpIPv4("localhost", &address));
    EXPECT_EQ(address.networkOrder, htonl(INADDR_LOOPBACK));
    EXPECT_FALSE(net::lookUpIPv4("no.such.host.invalid", &address));
}

enum class Peer { Listening, Closed, Silent };

struct ConnectCase {
    const char* name;
    Peer peer;
    int error;           // what connectTo gives
    bool unreachable;    // taken as "no server at this address"
};

void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.name; }

class ConnectTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectTest, GivesUpInTimeAndLeavesABlockingSocket) {
    constexpr int TIMEOUT_MS = 300;
    const ConnectCase& c = GetParam();
    FakeServer listening;
    ClosedPort closed;
    SilentPort silent;
    ASSERT_TRUE(silent.ready()) << "cannot fill a listen queue: " << std::strerror(errno);
    const int port = c.peer == Peer::Listening ? listening.port()
                     : c.peer == Peer::Closed  ? closed.port()
                                               : silent.port();
    int error = 0;
    const int socket = net::createTcpSocket(&error);
    ASSERT_GE(socket, 0) << std::strerror(error);
    const auto start = std::chrono::steady_clock::now();
    const int result = net::connectTo(socket, net::Ipv4Address{htonl(INADDR_LOOPBACK)},
                                      static_cast<std::uint16_t>(port), TIMEOUT_MS);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(result, c.error) << "got " << std::strerror(result);
    EXPECT_EQ(net::isUnreachable(result), c.unreachable);
    if (c.peer == Peer::Silent) {
        EXPECT_GE(waited.count(), TIMEOUT_MS) << "gave up before its time";
        EXPECT_LT(waited.count(), 10 * TIMEOUT_MS) << "the time-out was not kept";
    }
    EXPECT_EQ(fcntl(socket, F_GETFL) & O_NONBLOCK, 0) << "the login's receive needs a blocking socket";
    net::closeSocket(socket);
}

const ConnectCase CONNECT_CASES[] = {
    {"Answered", Peer::Listening, 0, false},
    {"Refused", Peer::Closed, ECONNREFUSED, true},
    {"NeverAnswered", Peer::Silent, ETIMEDOUT, true},
};

INSTANTIATE_TEST_SUITE_P(Peers, ConnectTest, ::testing::ValuesIn(CONNECT_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
