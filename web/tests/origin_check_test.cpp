// Which requests count as the page's own.
#include "named_case.h"
#include "origin_check.h"

#include <gtest/gtest.h>

namespace {

// Runs isOwnOrigin over a table of Origin and Host pairs and compares its answer with the one each
// row expects. Every row becomes a test of its own through the parameterised fixture, and a failed
// one prints both values.
struct OriginCase : NamedCase {
    const char* origin;
    const char* host;
    bool own;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, OwnOnlyForThePageItself) {
    EXPECT_EQ(isOwnOrigin(GetParam().origin, GetParam().host), GetParam().own)
        << GetParam().origin << " for Host " << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginTest,
    ::testing::Values(OriginCase{"SameAddressAndPort", "http://192.168.1.5:2501", "192.168.1.5:2501", true},
                      OriginCase{"NameInOtherLetters", "http://Chat.LAN:2501", "chat.lan:2501", true},
                      OriginCase{"DefaultPortEitherWay", "http://chat.lan", "chat.lan:80", true},
                      OriginCase{"OtherSite", "http://evil.example", "192.168.1.5:2501", false},
                      OriginCase{"OtherPort", "http://192.168.1.5:8080", "192.168.1.5:2501", false},
                      OriginCase{"SameHostAsPrefix", "http://192.168.1.5:25010", "192.168.1.5:2501", false},
                      OriginCase{"OtherScheme", "https://192.168.1.5:2501", "192.168.1.5:2501", false},
                      OriginCase{"OpaqueOrigin", "null", "192.168.1.5:2501", false},
                      OriginCase{"NoOrigin", "", "192.168.1.5:2501", false},
                      OriginCase{"NoHost", "http://192.168.1.5:2501", "", false}),
    caseName);

}   // namespace
