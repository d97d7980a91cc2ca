/*
 * Pins down the text that discovery puts on the wire, in both directions. Server states are
 * formatted as answers, compared byte for byte and scanned back, and malformed texts must be
 * refused. formatAnswer() does the formatting for most cases, while the small-buffer and request
 * tests call the protocol functions directly because there the buffer size is what is tested.
 */
#include "discovery.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using protocol::ServerState;

// The returned string leaves out the terminating zero, so its size is the length that goes on the
// wire.
std::string formatAnswer(const ServerState& state) {
    // Exactly the largest answer and its zero: the sanitizer sees a write past it.
    std::vector<char> out(DISCOVERY_ANSWER_MAX_LENGTH + 1);
    std::size_t length = protocol::formatDiscoveryAnswer(out.data(), out.size(), state);
    EXPECT_EQ(out[length], '\0');
    return std::string(out.data(), length);
}

struct AnswerCase : NamedCase {
    ServerState state;
    const char* wire;
};

// Numbers that the wire text does not carry are 0 here: the last one when waiting, the middle two
// when running. Scanning cannot recover them, so another value would fail the comparison of the
// states.
const AnswerCase ANSWERS[] = {
    {{"PromptStillAsks"}, {ServerState::Waiting, 0, 0, 0}, "LANCHAT!1 waiting 0 0\n"},
    {{"TwoOfFive"}, {ServerState::Waiting, 2, 5, 0}, "LANCHAT!1 waiting 2 5\n"},
    {{"LargestAnswer"}, {ServerState::Waiting, 50, 50, 0}, "LANCHAT!1 waiting 50 50\n"},
    {{"ChatRunning"}, {ServerState::Running, 0, 0, 3}, "LANCHAT!1 running 3\n"},
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, IsWrittenAndReadBackAsTheSameState) {
    const AnswerCase& c = GetParam();
    std::string wire = formatAnswer(c.state);
    EXPECT_EQ(wire, c.wire);
    EXPECT_LE(wire.size(), static_cast<std::size_t>(DISCOVERY_ANSWER_MAX_LENGTH));
    // Starts with values that no row has, so a field the scan forgets to set shows up as a 9.
    ServerState read{ServerState::Running, 9, 9, 9};
    ASSERT_TRUE(protocol::scanDiscoveryAnswer(wire.data(), wire.size(), &read)) << wire;
    EXPECT_EQ(read, c.state);
}

INSTANTIATE_TEST_SUITE_P(Discovery, AnswerTest, ::testing::ValuesIn(ANSWERS), caseName);

// A count of 1 is raised to 2, but -1 becomes 0, because 0 stands for a count that is not known
// yet.
TEST(DiscoveryAnswer, NumbersOutOfRangeAreWrittenAsTheirBounds) {
    EXPECT_EQ(formatAnswer({ServerState::Waiting, 99, 1, 0}), "LANCHAT!1 waiting 50 2\n");
    EXPECT_EQ(formatAnswer({ServerState::Waiting, -4, -1, 0}), "LANCHAT!1 waiting 0 0\n");
    EXPECT_EQ(formatAnswer({ServerState::Running, 0, 0, 1000}), "LANCHAT!1 running 50\n");
}

TEST(DiscoveryAnswer, ASmallBufferCutsItAndStaysTerminated) {
    char out[8];
    // The result is the length written, 7 characters and a zero in 8 bytes, not the 20 the whole
    // answer needs as snprintf would report.
    EXPECT_EQ(protocol::formatDiscoveryAnswer(out, sizeof out, {ServerState::Running, 0, 0, 2}), 7u);
    EXPECT_EQ(std::string(out), "LANCHAT");
}

TEST(DiscoveryAnswer, AnythingElseIsNoAnswer) {
    const char* const refused[] = {
        "",
        "LANCHAT!1 waiting 2 5",       // no line feed
        "LANCHAT!1 waiting 2 5\n\n",   // something after it
        "LANCHAT!2 waiting 2 5\n",     // another version
        "LANCHAT?1 waiting 2 5\n",     // a request's magic
        "LANCHAT!1 waiting 2 1\n",     // no chat of one
        "LANCHAT!1 waiting 51 5\n",
        "LANCHAT!1 waiting 02 5\n",   // leading zero
        "LANCHAT!1 waiting -2 5\n",
        "LANCHAT!1 waiting 2\n",
        "LANCHAT!1 running\n",
        "LANCHAT!1 running 100\n",
        "LANCHAT!1 sleeping 3\n",
        "LANCHAT!1  running 3\n",
    };
    for (const char* text : refused) {
        ServerState read;
        EXPECT_FALSE(protocol::scanDiscoveryAnswer(text, std::string(text).size(), &read)) << '"' << text << '"';
    }
    // sizeof counts the zero, so 21 bytes are scanned although the first 20 alone are a valid
    // answer.
    const char withZero[] = "LANCHAT!1 running 3\n";
    ServerState read;
    EXPECT_FALSE(protocol::scanDiscoveryAnswer(withZero, sizeof withZero, &read)) << "its terminating zero too";
}

TEST(DiscoveryRequest, IsTheMagicAndVersionWithRoomForTheLongestAnswer) {
    char out[DISCOVERY_REQUEST_LENGTH];
    ASSERT_EQ(protocol::formatDiscoveryRequest(out, sizeof out), static_cast<std::size_t>(DISCOVERY_REQUEST_LENGTH));
    std::string request(out, sizeof out);
    EXPECT_EQ(request.substr(0, 9), "LANCHAT?1");
    EXPECT_TRUE(protocol::isDiscoveryRequest(out, sizeof out));
    // Holds the request at no less than the 24 bytes of the longest answer, so an answer never
    // outgrows its request.
    EXPECT_GE(request.size(), formatAnswer({ServerState::Waiting, 50, 50, 0}).size());
    EXPECT_EQ(protocol::formatDiscoveryRequest(out, sizeof out - 1), 0u) << "a buffer too small gets nothing";
}

TEST(DiscoveryRequest, OnlyTheMagicWithThisVersionAndABoundedLengthCounts) {
    EXPECT_TRUE(protocol::isDiscoveryRequest("LANCHAT?1", 9));
    EXPECT_FALSE(protocol::isDiscoveryRequest("LANCHAT?", 8));
    EXPECT_FALSE(protocol::isDiscoveryRequest("LANCHAT?2", 9));
    EXPECT_FALSE(protocol::isDiscoveryRequest("LANCHAT!1", 9));
    EXPECT_FALSE(protocol::isDiscoveryRequest("lanchat?1", 9));
    // Nine bytes of magic and version plus filler reach the limit exactly; the filler's content
    // does not matter, but one byte more is refused.
    std::string longest = "LANCHAT?1" + std::string(DISCOVERY_REQUEST_MAX_LENGTH - 9, 'x');
    EXPECT_TRUE(protocol::isDiscoveryRequest(longest.data(), longest.size()));
    longest += 'x';
    EXPECT_FALSE(protocol::isDiscoveryRequest(longest.data(), longest.size()));
}

}   // namespace
