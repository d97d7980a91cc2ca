// Which connections send a frame without its mask.
#include "client_stream.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string HANDSHAKE =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:2501\r\nUpgrade: WebSocket\r\n"
    "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A text frame: FIN and opcode 1, the length in its shortest form, the mask
// when `masked` (payload left as it is: only the headers are looked at).
std::string frame(std::size_t length, bool masked = true) {
    std::string bytes = "\x81";
    const char maskBit = masked ? '\x80' : '\0';
    if (length < 126) {
        bytes += static_cast<char>(maskBit | static_cast<char>(length));
    } else if (length <= 0xffff) {
        bytes += static_cast<char>(maskBit | 126);
        bytes += static_cast<char>(length >> 8);
        bytes += static_cast<char>(length & 0xff);
    } else {
        bytes += static_cast<char>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
    }
    if (masked) bytes += "\x01\x02\x03\x04";
    return bytes + std::string(length, 'x');
}

struct StreamCase : NamedCase {
    std::string bytes;
    bool allMasked;
};

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

// Whole, and byte by byte: where the reads fall changes nothing.
TEST_P(StreamTest, UnmaskedFramesAreToldApart) {
    ClientStream whole;
    EXPECT_EQ(whole.take(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().allMasked);
    ClientStream bytewise;
    bool ok = true;
    for (char c : GetParam().bytes) ok = bytewise.take(&c, 1) && ok;
    EXPECT_EQ(ok, GetParam().allMasked);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    ::testing::Values(
        StreamCase{"MaskedFramesOfEveryLengthForm", HANDSHAKE + frame(0) + frame(5) + frame(300) + frame(70000), true},
        StreamCase{"UnmaskedFirstFrame", HANDSHAKE + frame(5, false), false},
        StreamCase{"UnmaskedAfterALongFrame", HANDSHAKE + frame(70000) + frame(3, false), false},
        // A payload that looks like an unmasked header is skipped as payload.
        StreamCase{"PayloadIsNotAHeader", HANDSHAKE + std::string("\x81\x82\x01\x02\x03\x04\x81\x05", 8) + frame(1),
                   true},
        StreamCase{"PlainRequestsAreNoFrames",
                   "GET / HTTP/1.1\r\nHost: a\r\n\r\n\x81\x05GET /chat.css HTTP/1.1\r\nHost: a\r\n\r\n", true},
        StreamCase{"UpgradeOnlyWhenAsked", "GET / HTTP/1.1\r\nX-Upgrade: websocket\r\n\r\n\x81\x05", true}),
    caseName);

TEST(ClientStream, StaysBrokenOnceUnmasked) {
    ClientStream stream;
    const std::string bytes = HANDSHAKE + frame(1, false);
    EXPECT_FALSE(stream.take(bytes.data(), bytes.size()));
    const std::string next = frame(1);
    EXPECT_FALSE(stream.take(next.data(), next.size()));
}

}   // namespace
