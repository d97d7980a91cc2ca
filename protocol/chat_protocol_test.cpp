/*
 * Checks the formatters and the small text helpers one at a time, against literal bytes. The
 * formatter tests write into a stack buffer, mostly of the size constant meant for that message,
 * and compare the returned length and the bytes it covers. The roster tests share a zeroed
 * nickname table and a helper that turns the result into a string; the scanning tests look at the
 * value and at where reading stopped.
 */
#include "chat_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Table {
    NicknameField nicknames[MAX_CLIENTS] = {};
    // The table starts zeroed and at most NICK_SIZE - 1 bytes are copied, so the last byte of a
    // field stays zero even when strncpy itself writes no terminator.
    void set(int index, const std::string& nick) {
        std::strncpy(nicknames[index], nick.c_str(), NICK_SIZE - 1);
    }
};

std::string roster(const Table& table, int receiver, int count) {
    char buffer[ROSTER_BUFFER_SIZE];
    std::size_t length = protocol::formatRosterMessage(buffer, sizeof buffer, receiver, table.nicknames, count);
    return std::string(buffer, length);
}

TEST(RosterMessage, ThreeParticipantsSkipTheReceiver) {
    Table table;
    table.set(0, "amber");
    table.set(1, "birch");
    table.set(2, "cedar");
    EXPECT_EQ(roster(table, 0, 3), "0 birch\ncedar\n");
    EXPECT_EQ(roster(table, 1, 3), "1 amber\ncedar\n");
    EXPECT_EQ(roster(table, 2, 3), "2 amber\nbirch\n");
    // Two bytes for the index and blank, then six for each of the two nicknames with its line
    // feed: 2 + 6 + 6 = 14.
    EXPECT_EQ(roster(table, 0, 3).size(), 14u);
}

TEST(RosterMessage, TwoParticipantsListOneAndEmptyNicknameIsBareLineFeed) {
    Table table;
    table.set(0, "amber");
    EXPECT_EQ(roster(table, 0, 2), "0 \n");
    EXPECT_EQ(roster(table, 1, 2), "1 amber\n");
}

TEST(RosterMessage, FullChatOfLongestNicknamesFitsEveryBuffer) {
    Table table;
    for (int i = 0; i < MAX_CLIENTS; ++i) table.set(i, std::string(NICK_MAX_LENGTH, char('A' + i % 26)));
    // The last index has two digits, so its head is the longest one, and the 49 other nicknames
    // follow it.
    std::string last = roster(table, 49, MAX_CLIENTS);
    EXPECT_EQ(last.size(), std::size_t(ROSTER_MAX_LENGTH));
    EXPECT_EQ(last.substr(0, 3), "49 ");
    EXPECT_EQ(last.back(), '\n');
}

TEST(RosterMessage, SmallBufferIsCutAndTerminated) {
    Table table;
    table.set(1, "birch");
    // Room for four characters and the terminating zero, so "0 birch\n" ends after "bi".
    char buffer[5];
    EXPECT_EQ(protocol::formatRosterMessage(buffer, sizeof buffer, 0, table.nicknames, 2), 4u);
    EXPECT_STREQ(buffer, "0 bi");
}

TEST(ChatLine, FormatsIndexColonTextLineFeed) {
    struct Case { int sender; const char* text; const char* expected; };
    const Case cases[] = {
        {1, "hi", "1:hi\n"},
        {0, "a:b", "0:a:b\n"},
        {10, "x", "10:x\n"},
        {2, "100% %s %d", "2:100% %s %d\n"},
        {3, "", "3:\n"},
        {4, "\xcf\xf0\xe8\xe2\xe5\xf2", "4:\xcf\xf0\xe8\xe2\xe5\xf2\n"},
    };
    for (const Case& c : cases) {
        char buffer[CHAT_LINE_BUFFER_SIZE];
        std::size_t length = protocol::formatChatLine(buffer, sizeof buffer, c.sender, c.text);
        EXPECT_EQ(std::string(buffer, length), c.expected) << "text: " << c.text;
    }
}

TEST(ChatLine, LongestTextFits) {
    std::string text(RELAY_RECEIVE_SIZE, 'z');
    char buffer[CHAT_LINE_BUFFER_SIZE];
    EXPECT_EQ(protocol::formatChatLine(buffer, sizeof buffer, 49, text.c_str()), std::size_t(CHAT_LINE_MAX_LENGTH));
}

TEST(LeaveNotice, IsIndexAndLineFeed) {
    char buffer[LEAVE_BUFFER_SIZE];
    // The string is built only after both arguments are evaluated, so the notice is already in the
    // buffer when its bytes are copied.
    EXPECT_EQ(std::string(buffer, protocol::formatLeaveNotice(buffer, sizeof buffer, 2)), "2\n");
    EXPECT_EQ(std::string(buffer, protocol::formatLeaveNotice(buffer, sizeof buffer, 49)), "49\n");
}

TEST(CopyText, CutsToTheFieldAndAlwaysTerminates) {
    char field[6];
    EXPECT_EQ(protocol::copyText(field, sizeof field, "abc"), 3u);
    EXPECT_STREQ(field, "abc");
    // The result is the number of bytes copied, 5, not the 8 of the source.
    EXPECT_EQ(protocol::copyText(field, sizeof field, "abcdefgh"), 5u);
    EXPECT_STREQ(field, "abcde");
}

TEST(ScanDecimal, ReadsLikeFormattedScan) {
    struct Case { const char* text; bool ok; int value; std::size_t used; };
    const Case cases[] = {
        {"12:hi", true, 12, 2},   {"  7 x", true, 7, 3},   {"\n3\n", true, 3, 2},
        {"-3", true, -3, 2},      {"+4", true, 4, 2},      {"x1", false, 0, 0},
        {"", false, 0, 0},        {"-", false, 0, 0},      {"2147483647", true, 2147483647, 10},
        {"2147483648", false, 0, 0}, {"-2147483648", true, -2147483647 - 1, 11},
        {"99999999999999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        const char* after = nullptr;
        bool ok = protocol::scanDecimal(c.text, c.text + std::strlen(c.text), &value, &after);
        EXPECT_EQ(ok, c.ok) << "input: \"" << c.text << "\"";
        // A refused input has no value or end to compare, and after may still be null.
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(std::size_t(after - c.text), c.used) << c.text;
        }
    }
}

TEST(ScanDecimal, NeverReadsPastEnd) {
    const char text[] = "12345";
    int value = 0;
    const char* after = nullptr;
    ASSERT_TRUE(protocol::scanDecimal(text, text + 2, &value, &after));
    EXPECT_EQ(value, 12);
}

}  // namespace
