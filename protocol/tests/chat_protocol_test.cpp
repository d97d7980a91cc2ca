/*
 * Checks the chat protocol in both directions, mostly through one Message value that can stand for
 * a roster, a chat line or a leave notice. format turns a Message into wire bytes, scan turns
 * those bytes back, and the round-trip tests compare both results with one table of cases.
 * Separate tests give the scanners input that the formatters do not write, and look at how far the
 * cursor moved as well as at the result.
 */
#include "chat_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One server-to-client message, in the terms both sides agree on.
struct Message {
    // The default is Unreadable, so an empty Message{} serves as the result of a failed scan and
    // equals no roster, chat line or leave notice.
    enum Kind { Roster, Chat, Leave, Unreadable } kind = Unreadable;
    int index = 0;                        // receiver (Roster), sender (Chat), leaver (Leave)
    std::vector<std::string> nicknames;   // Roster: the whole table, the receiver's field included
    std::string text;                     // Chat

    // Compares every field, so the factories below leave the fields their kind does not use empty;
    // a leftover text would make equal messages differ.
    bool operator==(const Message&) const = default;
};

Message roster(int receiver, std::vector<std::string> nicknames) {
    return Message{Message::Roster, receiver, std::move(nicknames), ""};
}
Message chat(int sender, std::string text) { return Message{Message::Chat, sender, {}, std::move(text)}; }
Message leave(int index) { return Message{Message::Leave, index, {}, ""}; }

void PrintTo(const Message& m, std::ostream* out) {
    // Indexed by kind, so the names have to keep the order of the enum.
    static const char* const kinds[] = {"Roster", "Chat", "Leave", "Unreadable"};
    *out << kinds[m.kind] << " " << m.index << " text \"" << m.text << "\" nicknames";
    for (const std::string& nick : m.nicknames) *out << " \"" << nick << "\"";
}

// Formats into a heap buffer of exactly the message's largest length plus one, so
// that the sanitizer sees a write past it.
std::string format(const Message& m) {
    std::vector<char> out;
    std::size_t length = 0;
    if (m.kind == Message::Roster) {
        // The full table is allocated zeroed, whatever the number of nicknames, so a field without
        // a name is an empty string; m.nicknames must not hold more than MAX_CLIENTS.
        std::vector<NicknameField> table(MAX_CLIENTS);
        for (std::size_t i = 0; i < m.nicknames.size(); ++i)
            std::strncpy(table[i], m.nicknames[i].c_str(), NICK_MAX_LENGTH);
        out.resize(ROSTER_MAX_LENGTH + 1);
        length = protocol::formatRosterMessage(out.data(), out.size(), m.index, table.data(),
                                               static_cast<int>(m.nicknames.size()));
    } else if (m.kind == Message::Chat) {
        out.resize(CHAT_LINE_MAX_LENGTH + 1);
        length = protocol::formatChatLine(out.data(), out.size(), m.index, m.text.c_str());
    } else {
        out.resize(LEAVE_NOTICE_MAX_LENGTH + 1);
        length = protocol::formatLeaveNotice(out.data(), out.size(), m.index);
    }
    EXPECT_EQ(out[length], '\0') << "every message ends with a zero in its buffer";
    return std::string(out.data(), length);
}

// Reads a roster back as the receiver does: the own field holds the nickname it sent.
Message scanRoster(const std::string& wire, const std::string& ownNickname) {
    const char* end = wire.data() + wire.size();
    Message m = roster(0, {});
    const char* cursor = nullptr;
    if (!protocol::scanRosterHead(wire.data(), end, &m.index, &cursor)) return Message{};
    const char* bytes = nullptr;
    std::size_t length = 0;
    for (int k = 0;; ++k) {
        protocol::RosterEntry entry = protocol::scanRosterEntry(&cursor, end, &bytes, &length);
        if (entry == protocol::RosterEntry::TooLong) return Message{};
        if (entry == protocol::RosterEntry::End) break;
        // The wire leaves out the receiver, so entries from its index on belong one place later.
        // For "1 amber\ncedar\n" entry 0 is participant 0 and entry 1 is participant 2.
        std::size_t owner = static_cast<std::size_t>(k < m.index ? k : k + 1);
        if (m.nicknames.size() <= owner) m.nicknames.resize(owner + 1);
        m.nicknames[owner].assign(bytes, length);
    }
    // A receiver with the last index is not stepped over in the loop: with index 2 the entries
    // fill places 0 and 1, and the table still needs a third.
    if (m.nicknames.size() <= static_cast<std::size_t>(m.index)) m.nicknames.resize(m.index + 1);
    m.nicknames[m.index] = ownNickname;
    return m;
}

// Reads every line of a chunk, in order.
std::vector<Message> scanLines(const std::string& chunk) {
    std::vector<Message> lines;
    const char* cursor = chunk.data();
    const char* end = chunk.data() + chunk.size();
    while (cursor < end) {
        protocol::ServerLine line = protocol::scanServerLine(&cursor, end);
        if (line.kind == protocol::ServerLine::Unreadable) {
            lines.push_back(Message{});
            // An unreadable line leaves the cursor where it was, so going on would read the same
            // bytes forever.
            break;
        }
        if (line.kind == protocol::ServerLine::ChatLine)
            lines.push_back(chat(line.index, std::string(line.text, line.textLength)));
        else
            lines.push_back(leave(line.index));
    }
    return lines;
}

Message scan(const Message& original, const std::string& wire) {
    if (original.kind == Message::Roster) return scanRoster(wire, original.nicknames[original.index]);
    std::vector<Message> lines = scanLines(wire);
    return lines.size() == 1 ? lines[0] : Message{};
}

std::vector<std::string> sameNicknames(int count, std::size_t length) {
    std::vector<std::string> nicknames;
    // Letters repeat after 26, so participant 26 is 'A' again; neighbours still differ, which lets
    // a comparison notice an entry moved by one place.
    for (int i = 0; i < count; ++i) nicknames.emplace_back(length, static_cast<char>('A' + i % 26));
    return nicknames;
}

std::string rosterOf(const std::string& head, const std::vector<std::string>& entries) {
    std::string wire = head;
    for (const std::string& entry : entries) wire += entry + "\n";
    return wire;
}

// These have to stay above ROUND_TRIPS, which copies them while globals are being initialised:
// within one source file that happens in the order of definition.
const std::vector<std::string> THREE = {"amber", "birch", "cedar"};
const std::vector<std::string> FULL = sameNicknames(MAX_CLIENTS, NICK_MAX_LENGTH);
const std::string CYRILLIC = "\xcf\xf0\xe8\xe2\xe5\xf2";   // "Привет" in code page 1251

struct RoundTripCase {
    const char* name;
    Message message;
    std::string wire;
};

// The message is the input of format and the expected result of scan; wire is what must lie
// between them. The longest cases use index 49 and full-length nicknames or text, so with format's
// exact buffers they test the size constants. FULL.end() - 1 drops the receiver's own nickname.
const RoundTripCase ROUND_TRIPS[] = {
    {"RosterSkipsReceiver0", roster(0, THREE), "0 birch\ncedar\n"},
    {"RosterSkipsReceiver1", roster(1, THREE), "1 amber\ncedar\n"},
    {"RosterSkipsReceiver2", roster(2, THREE), "2 amber\nbirch\n"},
    {"TwoParticipantsEmptyNicknameIsABareLineFeed", roster(0, {"amber", ""}), "0 \n"},
    {"TwoParticipantsListOne", roster(1, {"amber", ""}), "1 amber\n"},
    {"RosterKeepsPercentAndCyrillic", roster(1, {"%s%n", "me", CYRILLIC}), "1 %s%n\n" + CYRILLIC + "\n"},
    {"LongestRosterForTheLastIndex", roster(49, FULL),
     rosterOf("49 ", std::vector<std::string>(FULL.begin(), FULL.end() - 1))},
    {"ChatLine", chat(1, "hi"), "1:hi\n"},
    {"ColonsStayInTheText", chat(0, "a:b"), "0:a:b\n"},
    {"TwoDigitSender", chat(10, "x"), "10:x\n"},
    {"PercentIsAnOrdinaryByte", chat(2, "100% %s %d"), "2:100% %s %d\n"},
    {"EmptyText", chat(3, ""), "3:\n"},
    {"CyrillicTextUnchanged", chat(4, CYRILLIC), "4:" + CYRILLIC + "\n"},
    {"LongestChatLine", chat(49, std::string(CHAT_LINE_TEXT_MAX_LENGTH, 'z')),
     "49:" + std::string(CHAT_LINE_TEXT_MAX_LENGTH, 'z') + "\n"},
    {"LeaveNotice", leave(2), "2\n"},
    {"LeaveNoticeOfIndex0", leave(0), "0\n"},
    {"LongestLeaveNotice", leave(49), "49\n"},
};

TEST(RoundTrip, FormatsTheWireBytesAndScansThemBack) {
    for (const RoundTripCase& c : ROUND_TRIPS) {
        SCOPED_TRACE(c.name);
        const std::string wire = format(c.message);
        EXPECT_EQ(wire, c.wire);
        EXPECT_EQ(scan(c.message, wire), c.message) << "scanned from \"" << wire << "\"";
    }
}

TEST(RoundTrip, LinesFormattedBackToBackAreScannedOneByOne) {
    std::string chunk;
    std::vector<Message> sent;
    for (const RoundTripCase& c : ROUND_TRIPS) {
        // A roster has no end mark of its own: its entries run to the end of the bytes, so it
        // cannot stand in front of other messages in a chunk.
        if (c.message.kind == Message::Roster) continue;
        chunk += format(c.message);
        sent.push_back(c.message);
    }
    EXPECT_EQ(scanLines(chunk), sent);
}

// What no formatter writes, read the way the client has always read it.
struct LineCase {
    std::string chunk;
    Message line;
    std::size_t used;   // bytes the line took, its line feed included
};

TEST(ScanServerLine, ReadsTheIndexLikeAFormattedScan) {
    // In the long case the text is cut to CHAT_LINE_TEXT_MAX_LENGTH but the whole line is used up:
    // 2 bytes of head, 150 of text and the line feed make 153. Refused lines use 0 bytes, even the
    // one that is just a line feed.
    const LineCase cases[] = {
        {"\n\n0:x\n1:y\n", chat(0, "x"), 6},   // blank lines belong to the next line
        {" 7:x", chat(7, "x"), 4},             // no line feed: the line runs to the end
        {"+4:x\n", chat(4, "x"), 5},
        {"12abc:x:y\n", chat(12, "x:y"), 10},   // the first colon after the index
        {"3 junk\n0:x\n", leave(3), 7},         // no colon before the line feed
        {"0:" + std::string(150, 'x') + "\n", chat(0, std::string(CHAT_LINE_TEXT_MAX_LENGTH, 'x')), 153},
        {"x1:a\n", {}, 0},
        {"-1:a\n", {}, 0},
        {"50:a\n", {}, 0},
        {"2147483648:a\n", {}, 0},
        {"\n", {}, 0},
    };
    for (const LineCase& c : cases) {
        const char* cursor = c.chunk.data();
        protocol::ServerLine line = protocol::scanServerLine(&cursor, c.chunk.data() + c.chunk.size());
        Message got;
        if (line.kind == protocol::ServerLine::ChatLine)
            got = chat(line.index, std::string(line.text, line.textLength));
        if (line.kind == protocol::ServerLine::LeaveNotice) got = leave(line.index);
        EXPECT_EQ(got, c.line) << "chunk \"" << c.chunk << "\"";
        EXPECT_EQ(static_cast<std::size_t>(cursor - c.chunk.data()), c.used) << "chunk \"" << c.chunk << "\"";
    }
}

// The blank is looked for from the start of the text, not from the end of the index. In "1\nab
// cd\n" the index ends at the line feed, yet the list starts at "cd", because the first blank
// stands after "ab".
TEST(ScanRosterHead, TheListBeginsAfterTheFirstBlankOfTheText) {
    struct Case {
        std::string text;
        bool ok;
        int ownIndex;
        std::string list;
    };
    const Case cases[] = {
        {"1 beta\n", true, 1, "beta\n"},
        {" 1 beta\n", true, 1, "1 beta\n"},   // the blank before the index is the first
        {"1\nab cd\n", true, 1, "cd\n"},
        {"+2 x\n", true, 2, "x\n"},
        {"1", false, 0, ""},
        {"50 x\n", false, 0, ""},
        {"x 1\n", false, 0, ""},
    };
    for (const Case& c : cases) {
        int ownIndex = -1;
        const char* list = nullptr;
        const char* end = c.text.data() + c.text.size();
        bool ok = protocol::scanRosterHead(c.text.data(), end, &ownIndex, &list);
        ASSERT_EQ(ok, c.ok) << "text \"" << c.text << "\"";
        if (!ok) continue;
        EXPECT_EQ(ownIndex, c.ownIndex) << c.text;
        EXPECT_EQ(std::string(list, end), c.list) << c.text;
    }
}

TEST(ScanRosterEntry, EntriesRunToEachLineFeedAndTheLastMayLackOne) {
    const std::string list = "a\n\n" + std::string(NICK_MAX_LENGTH + 1, 'x') + "\nlast";
    const char* cursor = list.data();
    const char* end = list.data() + list.size();
    struct Step {
        protocol::RosterEntry entry;
        std::string bytes;
    };
    const Step steps[] = {
        {protocol::RosterEntry::Nickname, "a"},
        {protocol::RosterEntry::Nickname, ""},
        {protocol::RosterEntry::TooLong, std::string(NICK_MAX_LENGTH + 1, 'x')},
        {protocol::RosterEntry::Nickname, "last"},
    };
    // The cursor carries over from step to step, so a wrong stop shows in the next entry. The
    // too-long entry is reported with all its bytes and does not end the list.
    for (const Step& step : steps) {
        const char* bytes = nullptr;
        std::size_t length = 0;
        ASSERT_EQ(protocol::scanRosterEntry(&cursor, end, &bytes, &length), step.entry) << step.bytes;
        EXPECT_EQ(std::string(bytes, length), step.bytes);
    }
    const char* bytes = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(protocol::scanRosterEntry(&cursor, end, &bytes, &length), protocol::RosterEntry::End);
    EXPECT_EQ(cursor, end);
}

TEST(RosterMessage, SmallBufferIsCutAndTerminated) {
    NicknameField table[2] = {"", "birch"};
    char buffer[5];
    EXPECT_EQ(protocol::formatRosterMessage(buffer, sizeof buffer, 0, table, 2), 4u);
    EXPECT_STREQ(buffer, "0 bi");
}

TEST(CopyText, CutsToTheFieldAndAlwaysTerminates) {
    char field[6];
    EXPECT_EQ(protocol::copyText(field, sizeof field, "abc"), 3u);
    EXPECT_STREQ(field, "abc");
    EXPECT_EQ(protocol::copyText(field, sizeof field, "abcdefgh"), 5u);
    EXPECT_STREQ(field, "abcde");
}

TEST(ScanDecimal, ReadsLikeFormattedScan) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        // Bytes from the start of the text to the end of the number, leading blanks and sign
        // included: "  7 x" uses 3.
        std::size_t used;
    };
    // Both limits of int are read, and one above the upper limit is refused. The lowest is written
    // as -2147483647 - 1 because -2147483648 would negate a literal that is too large for int.
    const Case cases[] = {
        {"12:hi", true, 12, 2},
        {"  7 x", true, 7, 3},
        {"\n3\n", true, 3, 2},
        {"-3", true, -3, 2},
        {"+4", true, 4, 2},
        {"x1", false, 0, 0},
        {"", false, 0, 0},
        {"-", false, 0, 0},
        {"2147483647", true, 2147483647, 10},
        {"2147483648", false, 0, 0},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"99999999999999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        const char* after = nullptr;
        bool ok = protocol::scanDecimal(c.text, c.text + std::strlen(c.text), &value, &after);
        EXPECT_EQ(ok, c.ok) << "input: \"" << c.text << "\"";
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
    // The digits go on behind the given end, so a scan that relied on a terminating zero or a
    // non-digit would give 12345.
    ASSERT_TRUE(protocol::scanDecimal(text, text + 2, &value, &after));
    EXPECT_EQ(value, 12);
}

}   // namespace
