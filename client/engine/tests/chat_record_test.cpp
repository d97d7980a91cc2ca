// The chat list's record: each line's role and time, and the transcript file as it
// is while the chat still runs.
#include "chat_record.h"
#include "client_state.h"
#include "recording_dialog.h"
#include "seated_chat.h"
#include "temp_folder.h"
#include "traffic.h"
#include "userfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::string fileText(const std::string& path) {
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The clock of these tests: 25 December 2026, 18:16:16, one second later at every reading.
clock_time::LocalTime tickingClock() {
    // The count is static and runs on through the tests that use it, so a test may rely on the
    // order of the times but not on their values.
    static int seconds = 0;
    int now = 16 + seconds++;
    // Seconds carry into minutes: the 45th reading has now = 60 and gives 18:17:00.
    return clock_time::LocalTime{2026, 12, 25, 18, 16 + now / 60 % 60, now % 60};
}

clock_time::LocalTime fixedClock() { return clock_time::LocalTime{2026, 12, 25, 18, 16, 16}; }

const std::string EOL = userfiles::LINE_END;

// One chat-list line as the dialog got it: its text and what it is.
struct ShownLine {
    ChatLineRole role;
    int participant;
    std::string text;
    std::string nickname;   // the part of the text that is the sender's nickname
    std::string time;
};

// Joins the dialog's two records of the chat list, texts and parts, by position; the pairing stops
// at the shorter one, so a text without parts is left out.
std::vector<ShownLine> shownLines(const RecordingDialog& dialog) {
    std::vector<std::string> texts = dialog.lines(CHAT_LIST);
    std::vector<ChatLineParts> parts = dialog.chatLineParts();
    std::vector<ShownLine> lines;
    for (std::size_t i = 0; i < texts.size() && i < parts.size(); ++i) {
        // nicknameLength counts bytes of the UTF-8 text: for "кедр" it must be 8, and 0 for a line
        // without a sender gives an empty nickname.
        lines.push_back({parts[i].role, parts[i].participant, texts[i], texts[i].substr(0, parts[i].nicknameLength),
                         parts[i].time});
    }
    return lines;
}
const std::string SEPARATOR(1, userfiles::PATH_SEPARATOR);

// Three participants, this client is birch (index 1), on 192.168.1.5.
class ChatRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        seatThreeInAChat(state);
        std::strcpy(state.serverAddress, "192.168.1.5");
        std::strcpy(state.nicknames[2], "\xea\xe5\xe4\xf0");   // кедр
        state.chatRecord.clock = fixedClock;
        ASSERT_TRUE(folder.made());
    }
    void TearDown() override { endTranscript(state); }

    std::string transcriptPath() const { return state.chatRecord.transcriptPath; }
    // The whole expected header, built from the same address and nicknames as in SetUp.
    // Participants are numbered from 1 although their indexes start at 0, and an empty line closes
    // the header.
    std::string header() const {
        return "Переписка чата LAN от 25.12.2026, начало в 18:16:16" + EOL + "Сервер: 192.168.1.5, порт 2500" + EOL +
               "Свой ник: birch" + EOL + "Участники:" + EOL + "  1. amber" + EOL + "  2. birch (вы)" + EOL +
               "  3. кедр" + EOL + EOL;
    }

    TempFolder folder{"transcript-"};
    ClientState state;
    RecordingDialog dialog;
};

// The file is read back while the transcript is still open, so these comparisons fail if written
// lines wait in a buffer. Only the file has the time before each line; the chat list has the bare
// text.
TEST_F(ChatRecordTest, TranscriptHoldsEveryShownLineWhileTheChatRuns) {
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    EXPECT_EQ(transcriptPath(), folder.path() + SEPARATOR + "2026-12-25_18-16-16.txt");
    EXPECT_EQ(fileText(transcriptPath()), header()) << "the header is on the disk before the first line";

    // One chunk with two messages. The sender's index ends at the first colon, so the later colons
    // in "привет: a:b" belong to the text.
    dispatchChunk(state, &dialog, "0:hi\n2:\xef\xf0\xe8\xe2\xe5\xf2: a:b\n");
    EXPECT_EQ(fileText(transcriptPath()), header() + "18:16:16 amber: hi" + EOL + "18:16:16 кедр: привет: a:b" + EOL);
    EXPECT_FALSE(state.closed);
    EXPECT_EQ(dialog.lines(CHAT_LIST), (Lines{"amber: hi", "кедр: привет: a:b"}))
        << "the list shows the lines as it always has";
}

// The first chunk gives three lines: the text from 2, the departure of 0 and the notice that the
// user is alone. The malformed "junk" gives the fourth.
TEST_F(ChatRecordTest, EachLineCarriesItsRoleParticipantAndTime) {
    state.chatRecord.clock = tickingClock;
    state.userCount = 2;   // the departure leaves the user alone
    dispatchChunk(state, &dialog, "2:x\n0\n");
    dispatchChunk(state, &dialog, "junk\n");
    std::vector<ShownLine> entries = shownLines(dialog);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].role, ChatLineRole::Participant);
    EXPECT_EQ(entries[0].participant, 2);
    EXPECT_EQ(entries[0].nickname, "кедр") << "the nickname's bytes are the line's first";
    EXPECT_EQ(entries[1].role, ChatLineRole::Notice) << entries[1].text;
    EXPECT_EQ(entries[1].participant, -1);
    EXPECT_EQ(entries[2].role, ChatLineRole::Notice) << "alone: " << entries[2].text;
    EXPECT_EQ(entries[2].participant, -1);
    EXPECT_EQ(entries[3].role, ChatLineRole::Notice) << entries[3].text;
    EXPECT_EQ(entries[3].nickname, "");
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_GT(entries[i].time, entries[i - 1].time) << "each line has the time it came";
        EXPECT_EQ(entries[i].time.size(), 8u) << entries[i].time;
    }
}

TEST_F(ChatRecordTest, OwnEchoIsMarkedOwn) {
    // No connection: the send fails, but the echo is shown first and marked as the user's.
    sendChatText(state, "mine", &dialog);
    std::vector<ShownLine> entries = shownLines(dialog);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].role, ChatLineRole::Own);
    EXPECT_EQ(entries[0].participant, 1);
    EXPECT_EQ(entries[0].text, "birch: mine");
    EXPECT_EQ(entries[0].nickname, "birch");
}

TEST_F(ChatRecordTest, ClosedChatSaysOnceWhereItWasSaved) {
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    dispatchChunk(state, &dialog, "0\n2\n");   // both others leave: the chat closes
    ASSERT_TRUE(state.closed);
    // Called twice on purpose: two departures, the notice of being alone and one place line make
    // 4, so a second place line would break the count.
    showTranscriptPlace(state, &dialog);
    showTranscriptPlace(state, &dialog);
    Lines lines = dialog.lines(CHAT_LIST);
    ASSERT_EQ(lines.size(), 4u) << describe(lines);
    EXPECT_EQ(lines[3], "Переписка сохранена в файле " + transcriptPath());
    EXPECT_EQ(shownLines(dialog)[3].role, ChatLineRole::Notice);
    EXPECT_NE(fileText(transcriptPath()).find("18:16:16 В чате осталсь только вы."), std::string::npos);
}

TEST_F(ChatRecordTest, LeavingARunningChatIsTheTranscriptsLastLine) {
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    dispatchChunk(state, &dialog, "0:hi\n");
    recordLeaving(state);
    EXPECT_EQ(fileText(transcriptPath()), header() + "18:16:16 amber: hi" + EOL + "18:16:16 Вы вышли из чата" + EOL)
        << "on the disk at once";
    EXPECT_EQ(dialog.lines(CHAT_LIST), (Lines{"amber: hi"}));

    // A chat that closed by itself has its own last lines.
    const std::string path = transcriptPath();
    endTranscript(state);
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    dispatchChunk(state, &dialog, "0\n2\n");
    ASSERT_TRUE(state.closed);
    recordLeaving(state);
    EXPECT_EQ(fileText(transcriptPath()).find("Вы вышли"), std::string::npos);
    EXPECT_NE(transcriptPath(), path);
}

TEST_F(ChatRecordTest, OpenChatShowsNoPlaceLine) {
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    showTranscriptPlace(state, &dialog);
    EXPECT_TRUE(dialog.lines(CHAT_LIST).empty());
}

// The name for 18:16:16 is already taken by another file, so the chat must move on to _2 and leave
// that file's bytes alone. With the clock standing still, the restart then finds both names used
// and takes _3.
TEST_F(ChatRecordTest, AnOldTranscriptIsNeverTouched) {
    const std::string taken = folder.file("2026-12-25_18-16-16.txt");
    ASSERT_TRUE(writeTextFile(taken, "an older chat\n"));
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    EXPECT_EQ(transcriptPath(), folder.path() + SEPARATOR + "2026-12-25_18-16-16_2.txt");
    dispatchChunk(state, &dialog, "0:hi\n");
    EXPECT_EQ(fileText(taken), "an older chat\n");

    // A second chat in the same second, by the same program: a third name.
    endTranscript(state);
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    EXPECT_EQ(transcriptPath(), folder.path() + SEPARATOR + "2026-12-25_18-16-16_3.txt");
}

// Control bytes must reach the file in caret notation: 0x1b as ^[, 0x07 as ^G, 0x0d as ^M and 0x7f
// as ^?. Both ways in are tried: the nickname, in the header and before a line, and the message
// text.
TEST_F(ChatRecordTest, ControlCharactersCannotSteerATerminalShowingTheFile) {
    std::strcpy(state.nicknames[0], "a\x1b]0;x\x07");
    ASSERT_TRUE(startTranscript(state, &dialog, folder.path().c_str()));
    dispatchChunk(state, &dialog, "0:\x1b[2J\rfake\x7f\n");
    const std::string text = fileText(transcriptPath());
    EXPECT_NE(text.find("  1. a^[]0;x^G" + EOL), std::string::npos) << text;
    EXPECT_NE(text.find("18:16:16 a^[]0;x^G: ^[[2J^Mfake^?" + EOL), std::string::npos) << text;
    for (char byte : text) {
        // Where char is signed, the bytes of UTF-8 letters are negative; byte >= 0 keeps them from
        // counting as control characters. Line ends are allowed.
        bool control = (byte >= 0 && byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7f;
        ASSERT_FALSE(control) << "raw control byte " << int(byte) << " in " << text;
    }
}

TEST_F(ChatRecordTest, WithoutATranscriptTheChatGoesOnAndSaysSo) {
    const std::string missing = folder.file("no-such-folder");
    EXPECT_FALSE(startTranscript(state, &dialog, missing.c_str()));
    dispatchChunk(state, &dialog, "0:hi\n");
    Lines lines = dialog.lines(CHAT_LIST);
    ASSERT_EQ(lines.size(), 2u) << describe(lines);
    // rfind with position 0 tests for a prefix; the error number behind it is the system's and is
    // left open.
    EXPECT_EQ(lines[0].rfind("Переписка не сохраняется: файл " + missing + SEPARATOR + "2026-12-25_18-16-16.txt" +
                                 " не создан (ошибка №",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "amber: hi");
    state.closed = true;
    showTranscriptPlace(state, &dialog);
    EXPECT_EQ(dialog.lines(CHAT_LIST).size(), 2u) << "no place line without a transcript";
}

// A folder whose path leaves no room for the file's whole name: a name cut short
// would be a file nobody looks for, so none is made.
TEST_F(ChatRecordTest, NoFileUnderANameCutShortByALongFolder) {
    // A system that cannot name a path this long may take it for another folder
    // (wine: the working folder), and removing the tree below it afterwards never ends.
    std::error_code error;
    const std::string unmade = folder.path() + SEPARATOR + std::string(userfiles::PATH_SIZE, 'x');
    if (std::filesystem::exists(unmade, error)) GTEST_SKIP() << "this system cannot name a path of that length";
    std::string deep = folder.path();
    while (deep.size() + 200 < userfiles::PATH_SIZE - 12) deep += SEPARATOR + std::string(199, 'd');
    deep += SEPARATOR + std::string(userfiles::PATH_SIZE - 12 - deep.size() - 1, 'e');
    if (!std::filesystem::create_directories(deep, error)) GTEST_SKIP() << "no such deep folder here: " << error;
    // Under wine a folder this deep is made, but what the path then names is not an
    // empty folder of its own: there is nothing to show the fault on.
    if (!std::filesystem::is_directory(deep, error) || !std::filesystem::is_empty(deep, error))
        GTEST_SKIP() << "the deep folder is not an empty folder here";

    EXPECT_FALSE(startTranscript(state, &dialog, deep.c_str()));
    EXPECT_TRUE(std::filesystem::is_empty(deep)) << "nothing was written into the folder";
    Lines lines = dialog.lines(CHAT_LIST);
    ASSERT_EQ(lines.size(), 1u) << describe(lines);
    EXPECT_EQ(lines[0].rfind("Переписка не сохраняется: файл ", 0), 0u) << lines[0];
}

// Attempt 1 adds nothing to the name; attempt 12 adds _12 before the extension.
TEST(TranscriptFileNameTest, DateAndTimeWithLeadingZerosThenAnAttemptNumber) {
    char name[64];
    transcriptFileName(clock_time::LocalTime{2027, 1, 2, 3, 4, 5}, 1, name, sizeof name);
    EXPECT_STREQ(name, "2027-01-02_03-04-05.txt");
    transcriptFileName(clock_time::LocalTime{2027, 1, 2, 3, 4, 5}, 12, name, sizeof name);
    EXPECT_STREQ(name, "2027-01-02_03-04-05_12.txt");
}

}   // namespace
