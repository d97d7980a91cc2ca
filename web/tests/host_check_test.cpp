// Which Host headers name this bridge.
#include "host_check.h"
#include "named_case.h"

#include <gtest/gtest.h>

namespace {

// A Host header's value as the browser sends it, and whether it names this bridge.
struct HostCase : NamedCase {
    const char* host;
    bool own;
};

// The names stand without a port and in small letters, the IPv6 address in its brackets, as it
// appears in a Host header.
const std::vector<std::string> NAMES = {"localhost",    "127.0.0.1",       "192.168.1.5",
                                        "classroom-pc", "chat.school.lan", "[::1]"};

class HostTest : public ::testing::TestWithParam<HostCase> {};

// Every case is held against the same list, so only the header differs.
TEST_P(HostTest, OnlyTheBridgesOwnNames) {
    EXPECT_EQ(isOwnHost(GetParam().host, NAMES), GetParam().own) << "Host: " << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTest,
                         ::testing::Values(HostCase{"AddressAndPort", "192.168.1.5:2501", true},
                                           HostCase{"AddressWithoutPort", "192.168.1.5", true},
                                           HostCase{"ForwardedPort", "192.168.1.5:8080", true},
                                           HostCase{"HostNameInOtherLetters", "Classroom-PC:2501", true},
                                           HostCase{"AddedName", "chat.school.lan:2501", true},
                                           HostCase{"Loopback", "localhost:2501", true},
                                           HostCase{"BracketedIpv6", "[::1]:2501", true},
                                           HostCase{"RebindingSite", "evil.example:2501", false},
                                           HostCase{"OwnNameAsPrefix", "localhost.evil.example:2501", false},
                                           HostCase{"OwnNameAsSuffix", "evil-classroom-pc:2501", false},
                                           HostCase{"OtherAddress", "192.168.1.50:2501", false},
                                           HostCase{"PortNotDigits", "localhost:x", false},
                                           HostCase{"UnclosedBracket", "[::1:2501", false},
                                           HostCase{"GarbageAfterBracket", "[::1]x", false},
                                           HostCase{"Empty", "", false}, HostCase{"PortAlone", ":2501", false}),
                         caseName);

}   // namespace
