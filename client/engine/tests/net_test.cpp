#include "net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>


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

}  // namespace
