#include "net.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// An address as it goes into a socket address: network byte order in memory.
std::uint32_t networkOrder(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t value;
    static_assert(sizeof value == sizeof bytes);
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(net::startLibrary(), 0); }
    void TearDown() override { net::stopLibrary(); }
};

TEST_F(NetTest, DottedTextIsDecidedLikeInetAddr) {
    net::Ipv4Address address;
    ASSERT_TRUE(net::parseDottedIPv4("192.168.1.20", &address));
    EXPECT_EQ(address.networkOrder, networkOrder(192, 168, 1, 20));
    EXPECT_TRUE(net::parseDottedIPv4("0.0.0.0", &address));
    EXPECT_FALSE(net::parseDottedIPv4("255.255.255.255", &address)) << "its value marks no address";
    EXPECT_FALSE(net::parseDottedIPv4("localhost", &address));
    EXPECT_FALSE(net::parseDottedIPv4("1.2.3.4.5", &address));
    EXPECT_FALSE(net::parseDottedIPv4("", &address));
}

TEST_F(NetTest, LookUpGivesAnIPv4Address) {
    net::Ipv4Address address;
    ASSERT_TRUE(net::lookUpIPv4("localhost", &address));
    EXPECT_EQ(address.networkOrder, networkOrder(127, 0, 0, 1));
    EXPECT_FALSE(net::lookUpIPv4("no.such.host.invalid", &address));
}

}  // namespace
