// The chat dialog from template 102 over the real engine and a loopback connection:
// traffic arrives as socket notices (no timer), Send and Enter send, and a closed
// chat ends with the space bar.
// Winsock 2 must come before windows.h.
#include <winsock2.h>

#include "chat_dialog.h"
#include "line_colours.h"
#include "dialog_harness.h"
#include "fake_server.h"
#include "named_case.h"
#include "nickname_palette.h"
#include "socket_calls.h"
#include "tcp_peer.h"
#include "temp_folder.h"
#include "traffic.h"
#include "userfiles.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <commctrl.h>
#include <oleacc.h>
#include <cmath>
#include <cwchar>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// What recordSend was given, in order. It is global because EngineCalls takes plain function
// pointers, so SetUp has to empty it before the next test.
std::vector<std::string> sentTexts;

// Takes the place of sendChatText without touching the socket or the port: no echo line appears in
// the chat list, so a test that looks at the own lines needs REAL_ENGINE.
void recordSend(ClientState&, const char* text, DialogPort*) { sentTexts.emplace_back(text); }

// The server's end of a loopback connection whose client end is the state's socket.
class LoopbackServer {
public:
    // Both ends live on the test's one thread. The client can connect before accept is called
    // because a listening socket completes the handshake by itself.
    LoopbackServer() : client_(server_.port()), peer_(server_.accept()) {}
    ~LoopbackServer() { close(); }
    bool connected() const { return client_.connected() && peer_ >= 0; }
    // The client's end, for the state to own.
    int takeClientSocket() { return client_.release(); }
    void send(const std::string& bytes) { FakeServer::send(peer_, bytes); }
    // What arrives within `limit`, at most one receive of it.
    std::string receive(std::chrono::milliseconds limit = DEADLINE) {
        // An empty string stands for nothing within the limit, an ended connection and an error
        // alike. TCP keeps no borders between texts, so one receive may hold a part of a text or
        // several of them; a caller who needs more has to collect.
        char buffer[4096];
        long count = waitReadable(peer_, limit) ? test_socket::receiveSome(peer_, buffer, sizeof buffer) : -1;
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }
    // Buffers as small as the system allows on the client's sending side and the
    // server's receiving one, so that a server that stops reading is felt soon.
    void shrinkBuffers(int client) {
        test_socket::setSendBuffer(client, 1);
        test_socket::setReceiveBuffer(peer_, 1);
    }
    // A test may close the server's end early, and the destructor calls this again. With -1 in
    // peer_ the second call cannot close a number that the system has given to another socket in
    // the meantime, and connected() turns false.
    void close() {
        FakeServer::close(peer_);
        peer_ = -1;
    }

private:
    // The order of these members is the order of their construction: server_ must have its port
    // before client_ connects to it, and client_ must be connecting before accept waits for a
    // connection.
    FakeServer server_;
    TcpPeer client_;
    int peer_;
};

// A chat already joined by two: amber is participant 0 and the user participant 1, so a server
// line that begins with "0:" comes from the other side. The dialog is made by open and not by
// SetUp, because a test may first have to set the clock, the transcript's folder or a nickname.
class ChatDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sentTexts.clear();
        initClientState(state);
        std::strcpy(state.nicknames[0], "amber");
        // A nickname with a format directive in it: code that used it as a printf format would not
        // give it back unchanged.
        std::strcpy(state.nicknames[1], "%s \xE1\xEE\xF0\xE8\xF1");   // "%s борис"
        state.ownIndex = 1;
        state.userCount = 2;
        // The dialog's rules depend on this flag: false is a running chat, true one that has
        // ended, which sends nothing and closes with the space bar.
        state.closed = false;
        // A fatal failure in SetUp skips the test's body, but TearDown still runs; dialog is null
        // then and nothing is destroyed.
        ASSERT_TRUE(server.connected());
        setSocket(state, server.takeClientSocket());
    }
    // Makes the dialog over the fixture's state and shows it. A test that opens a second one must
    // destroy the first window before, since reset deletes the ChatDialog that the window's
    // procedure still works on.
    void open(EngineCalls engine, const char* transcriptFolder = nullptr, const wchar_t* placeKey = nullptr) {
        chat.reset(new ChatDialog{state, engine, {}});
        chat->placeKey = placeKey;   // the user's own place is not the tests'
        chat->now = now;

        // Tests keep no transcript in the user's folder; one that reads it gives a folder.
        chat->keepTranscript = transcriptFolder != nullptr;
        // The pointer is passed on as it is: the folder's name must live as long as the dialog may
        // use it, as the TempFolder objects in the tests do.
        chat->transcriptFolder = transcriptFolder;
        dialog = openDialog(CHAT_TEMPLATE, chatDialogProcedure, chat.get());
        ASSERT_NE(dialog, nullptr) << "template 102 could not be made, error " << GetLastError();
        ShowWindow(dialog, SW_SHOW);
    }
    // The window goes before the socket it watches. A test that destroys its dialog and opens no
    // other sets dialog to null, so that the window is not destroyed twice.
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        closeClientSocket(state);
    }

    void typeMessage(const std::string& text) { setControlText(dialog, CHAT_INPUT, text); }
    Lines chatLines() { return listLines(dialog, CHAT_LIST); }

    ClientState state;
    LoopbackServer server;
    // The clock that decides when a date line is due. open hands it to the dialog, so a test must
    // change it before. The times beside the lines come from another clock,
    // state.chatRecord.clock.
    clock_time::LocalTime (*now)() = clock_time::localTimeNow;
    // Declared after state, which it refers to, so that it is destroyed first.
    std::unique_ptr<ChatDialog> chat;
    HWND dialog = nullptr;
};

// The first entry, the connection worker, is null: these tests begin where the login has already
// ended.
const EngineCalls REAL_ENGINE{nullptr, sendChatText, pollAndReceive, sendPendingTexts, hasPendingTexts};
// Receiving is still real here. Without the two calls for texts kept back the dialog has to manage
// with null entries.
const EngineCalls RECORDED_SEND{nullptr, recordSend, pollAndReceive, nullptr, nullptr};

TEST_F(ChatDialogTest, TitleHoldsTheNicknameAsPlainText) {
    open(REAL_ENGINE);
    EXPECT_EQ(textOf(dialog), "Чат (%s борис)");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CHAT_INPUT));
}

// Gives full paths in the directory's own order, which is not specified. That is enough here: the
// callers expect one file or none.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
}

TEST_F(ChatDialogTest, TheTranscriptHoldsEachLineAsItIsShownAndTheEndSaysWhereItIs) {
    // One fixed time gives both the file's name, 2026-12-25_12-34-56.txt, and the 12:34:56 before
    // the line. It has to be in place before open, which already starts the transcript.
    state.chatRecord.clock = [] { return clock_time::LocalTime{2026, 12, 25, 12, 34, 56}; };
    std::strcpy(state.serverAddress, "192.168.1.5");
    TempFolder folder("chat-transcript-");
    ASSERT_TRUE(folder.made());
    open(REAL_ENGINE, folder.path().c_str());
    // A line on the wire is the sender's number, a colon, the text in code page 1251 and a
    // newline. The dialog puts the nickname in the number's place, so "0:" becomes "amber: ".
    server.send("0:\xCF\xF0\xE8\xE2\xE5\xF2\n");   // "Привет"
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 1; })) << describe(chatLines());

    // While the chat still runs, the file holds the header and the line.
    const std::vector<std::string> files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("2026-12-25_12-34-56.txt"), std::string::npos) << files[0];
    // The dialog still has the file open here, so this read works only if the line was written out
    // as it came and the file may be read by others meanwhile.
    const std::vector<std::uint8_t> bytes = readWholeFile(files[0]);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Сервер: 192.168.1.5, порт 2500\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Свой ник: %s борис\r\n"), std::string::npos) << text;
    // The line break in front of the time belongs to the check: the entry must start a line of its
    // own and be the last one.
    EXPECT_TRUE(text.ends_with("\r\n12:34:56 amber: Привет\r\n")) << text;

    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); }));
    const Lines lines = chatLines();
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only at the start, so this checks what the
    // line begins with; the file's path comes after it.
    EXPECT_EQ(lines.back().rfind("Переписка сохранена в файле ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("2026-12-25_12-34-56.txt"), std::string::npos) << lines.back();
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_EQ(state.chatRecord.transcript, nullptr) << "the dialog's end closes the file";
}

TEST_F(ChatDialogTest, WithoutATranscriptNoFileIsMade) {
    TempFolder folder("chat-transcript-");
    ASSERT_TRUE(folder.made());
    open(REAL_ENGINE);
    chat->transcriptFolder = folder.path().c_str();   // where a transcript would go
    server.send("0:line\n");
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); }));
    EXPECT_TRUE(filesIn(folder.path()).empty());
    // With a transcript the line that names the file would come after this one. Here the closing
    // notice itself is the last line.
    EXPECT_EQ(chatLines().back(), "Сервер разорвал соединение! Для окончания закройте окно!");
}

TEST_F(ChatDialogTest, ServerLinesArriveWithoutATimer) {
    open(REAL_ENGINE);
    // The second line is cut inside its text. "spl" has to wait for its newline, so the list stays
    // at one line until "it" arrives, and then gets a single "amber: split".
    server.send("0:\xCF\xF0\xE8\xE2\xE5\xF2\n0:spl");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 1; })) << describe(chatLines());
    server.send("it\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 2; })) << describe(chatLines());
    EXPECT_EQ(chatLines(), (Lines{"amber: Привет", "amber: split"}));
    EXPECT_TRUE(chat->watching);
}

TEST_F(ChatDialogTest, ServerEndingTheConnectionClosesTheChatOnce) {
    open(REAL_ENGINE);
    server.send("0:last words\n");
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); })) << describe(chatLines());
    // A condition that is never true makes pumpUntil run the message loop for the whole 100 ms.
    pumpUntil([] { return false; }, 100ms);   // a late notice must not add a second line
    EXPECT_EQ(chatLines(), (Lines{"amber: last words", "Сервер разорвал соединение! Для окончания закройте окно!"}));
    EXPECT_EQ(textOf(dialog), "Чат (%s борис) - сервер разорвал соединение");
    // The socket is no longer watched after the end, so no further notice can close the chat
    // again.
    EXPECT_FALSE(chat->watching);
}

TEST_F(ChatDialogTest, EverythingSentBeforeTheEndIsShownBeforeTheEnd) {
    open(REAL_ENGINE);
    // Far more than one receive takes, all waiting when the end is announced.
    const std::string line = "0:" + std::string(99, 'x') + "\n";
    std::string burst;
    // 2000 lines of 102 bytes are 204000 bytes. A dialog that closed the chat at the first word of
    // the connection's end would lose those it had not yet read.
    for (int i = 0; i < 2000; ++i) burst += line;
    server.send(burst);
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); }, WINE_DEADLINE)) << chatLines().size() << " lines";
    Lines lines = chatLines();
    // The 2000 texts and the closing notice. Index 1999 is therefore the last text, and the notice
    // must stand after it.
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines[1999], "amber: " + std::string(99, 'x'));
    EXPECT_EQ(lines.back(), "Сервер разорвал соединение! Для окончания закройте окно!");
}

TEST_F(ChatDialogTest, TextsThatHadToWaitGoOutInOrderWhenTheServerReadsAgain) {
    open(REAL_ENGINE);
    server.shrinkBuffers(currentSocket(state));
    // The server reads nothing until the window has had to keep texts back. Wine
    // from 10 on keeps a receive buffer of at least 64 KiB whatever is asked, so
    // some 1400 texts may go before the first has to wait.
    std::string expected;
    // Stops at the first text that has to wait. The limit of 5000 ends the loop when the socket
    // takes everything, and the assertion after it then tells so.
    for (int i = 0; i < 5000 && !hasPendingTexts(state); ++i) {
        std::string text = "text " + std::to_string(i) + " ";
        // The number in front makes the texts differ, so that a lost, doubled or swapped one shows
        // in the comparison; the filling brings each to 98 bytes and the buffers fill sooner.
        text.resize(CHAT_TEXT_MAX_LENGTH, 'x');
        typeMessage(text);
        command(dialog, CHAT_SEND_BUTTON);
        // Texts go out with nothing between them, so the expected stream is simply all of them
        // joined.
        expected += text;
    }
    ASSERT_TRUE(hasPendingTexts(state)) << "the socket took every text at once";
    std::string received;
    // Each read makes room, and the socket's notice sends what waits.
    ASSERT_TRUE(pumpUntil(
        [&] {
        // A limit of 0 keeps the read from blocking. The dialog runs on this same thread, and
        // while the test waited here the notice that there is room again could not be handled.
        received += server.receive(0ms);
        return received.size() >= expected.size();
        },
        WINE_DEADLINE))
        << received.size() << " of " << expected.size() << " bytes";
    // Compared inside EXPECT_TRUE, so that a failure does not print both strings, which may be
    // more than a hundred kilobytes long.
    EXPECT_TRUE(received == expected) << "the texts must arrive whole and in the order typed";
    EXPECT_FALSE(hasPendingTexts(state));
}

TEST_F(ChatDialogTest, TheChatListFollowsItsNewestLineUnlessScrolledUp) {
    open(REAL_ENGINE);
    std::string burst;
    for (int i = 0; i < 40; ++i) burst += "0:line " + std::to_string(i) + "\n";
    server.send(burst);
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 40; })) << describe(chatLines());
    auto top = [&] { return SendDlgItemMessageW(dialog, CHAT_LIST, LB_GETTOPINDEX, 0, 0); };
    // Forty lines are more than the list can show. A top index above 0 means that it has scrolled
    // by itself.
    EXPECT_GT(top(), 0) << "the newest line must be in view";
    EXPECT_TRUE(chat->list.newestInView());
    SendDlgItemMessageW(dialog, CHAT_LIST, LB_SETTOPINDEX, 0, 0);   // the user scrolls up
    server.send("0:one more\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 41; }));
    EXPECT_EQ(top(), 0) << "reading back, the user keeps the place";
}

// Where the pixels of one colour lie in a part of a picture.
struct ColourSpread {
    // The starting values lie outside any picture, so the first hit replaces both. Without a hit
    // left stays INT_MAX and right -1, and a comparison such as "right before left" would hold by
    // accident: check count first.
    int count = 0;
    int left = INT_MAX;
    int right = -1;
};
// The part is cut at the picture's right and bottom edges, while its left and top are taken as
// they are. Smoothed text mixes its colour with the background, so few pixels match exactly;
// tolerance is the largest colourDistance that still counts.
ColourSpread spreadOf(const Picture& picture, const RECT& part, COLORREF colour, int tolerance) {
    ColourSpread spread;
    for (int y = part.top; y < part.bottom && y < picture.height; ++y) {
        for (int x = part.left; x < part.right && x < picture.width; ++x) {
            if (colourDistance(picture.at(x, y), colour) > tolerance) continue;
            ++spread.count;
            spread.left = std::min(spread.left, x);
            spread.right = std::max(spread.right, x);
        }
    }
    return spread;
}

// lineColours passes a backdrop taken from the window's colour, and this leaves it to
// nicknameColour's default. Comparisons with it hold only where both lead to the same palette
// colour.
COLORREF paletteColour(int participant) {
    const NicknameColour colour = nicknameColour(participant);
    return RGB(colour.red, colour.green, colour.blue);
}

TEST_F(ChatDialogTest, ScrolledUpASignCountsTheLinesBelowAndClickingOrSendingBringsTheListDown) {
    open(REAL_ENGINE);
    std::string burst;
    for (int i = 0; i < 40; ++i) burst += "0:line " + std::to_string(i) + "\n";
    server.send(burst);
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 40; }));
    HWND sign = chat->sign.handle();
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(IsWindowVisible(sign)) << "following the newest line, nothing to say";
    // Sent as the scroll bar sends it, so that the list handles it as a scroll by the user and the
    // sign can react to it.
    auto scrollUp = [&] { SendMessageW(chat->list.handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0); };
    auto top = [&] { return SendMessageW(chat->list.handle(), LB_GETTOPINDEX, 0, 0); };

    // Clicking the sign.
    scrollUp();
    // Three lines in one send: the sign must count lines and not the notices that brought them.
    server.send("0:a\n0:b\n0:c\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 43; }));
    EXPECT_TRUE(IsWindowVisible(sign));
    EXPECT_EQ(textOf(sign), "Новые строки ниже (3)");
    EXPECT_EQ(top(), 0) << "the user keeps the place";
    RECT signArea{};
    RECT listArea{};
    GetWindowRect(sign, &signArea);
    GetWindowRect(chat->list.handle(), &listArea);
    EXPECT_TRUE(signArea.left > listArea.left && signArea.right < listArea.right && signArea.bottom < listArea.bottom &&
                signArea.top > (listArea.top + listArea.bottom) / 2)
        << "over the list's lower right corner";
    // BM_CLICK makes the button act as if the mouse had pressed it. The click must also give the
    // focus back to the input, or the user could not go on typing.
    SendMessageW(sign, BM_CLICK, 0, 0);
    EXPECT_TRUE(chat->list.newestInView());
    EXPECT_FALSE(IsWindowVisible(sign));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CHAT_INPUT));

    // Sending a line.
    scrollUp();
    server.send("0:d\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 44; }));
    // 1 and not 4: reaching the newest line by the click has set the count back to nothing.
    EXPECT_EQ(textOf(sign), "Новые строки ниже (1)");
    typeMessage("вниз");
    command(dialog, CHAT_SEND_BUTTON);
    EXPECT_TRUE(chat->list.newestInView());
    EXPECT_FALSE(IsWindowVisible(sign));

    // Scrolling down by hand.
    scrollUp();
    server.send("0:e\n");
    // 44 lines before, then the own line that was just sent, then "e": 46.
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 46; }));
    EXPECT_TRUE(IsWindowVisible(sign));
    SendMessageW(chat->list.handle(), WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_FALSE(IsWindowVisible(sign));
}

TEST_F(ChatDialogTest, EachLineShowsWhoItIsFromAndWhenItCame) {
    state.chatRecord.clock = [] { return clock_time::LocalTime{2026, 12, 25, 12, 34, 56}; };
    open(REAL_ENGINE);
    typeMessage("мой текст");
    command(dialog, CHAT_SEND_BUTTON);
    // Read before the server goes, as the real one does: a socket closed with bytes
    // unread resets the connection, and then Windows (wine from 10 on) drops what
    // the client had not read yet.
    EXPECT_EQ(server.receive(), ansi("мой текст"));
    server.send("0:" + ansi("чужой текст") + "\n");
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); })) << describe(chatLines());
    ASSERT_GE(chatLines().size(), 3u) << describe(chatLines());
    EXPECT_EQ(chatLines()[0], "%s борис: мой текст") << "the time is beside the line, not in it";

    struct Expected {
        LineKind kind;
        int participant;
        int nicknameUnits;
    };
    // In the order of the list: the own line, amber's line and the closing notice. The nickname's
    // length is in UTF-16 units: "%s борис" has 8, "amber" 5, and a notice has neither a
    // participant nor a nickname.
    const Expected expected[] = {{LineKind::Own, 1, 8}, {LineKind::Participant, 0, 5}, {LineKind::Notice, -1, 0}};
    for (int i = 0; i < 3; ++i) {
        const LineLook look = chat->list.lookOf(i);
        EXPECT_EQ(look.kind, expected[i].kind) << chatLines()[i];
        EXPECT_EQ(look.participant, expected[i].participant) << chatLines()[i];
        EXPECT_EQ(look.nicknameUnits, expected[i].nicknameUnits) << chatLines()[i];
        // The time is kept as seconds since midnight: 43200 + 2040 + 56 = 45296.
        EXPECT_EQ(look.secondOfDay, 12 * 3600 + 34 * 60 + 56) << chatLines()[i];
    }

    // What the list shows: the nicknames in their participants' colours and nothing
    // after them, the time dimly before them, the own line marked, the notice dim.
    const Picture picture = pictureOf(chat->list.handle());
    ASSERT_GT(picture.width, 0);
    auto lineArea = [&](int i) {
        RECT area{};
        SendMessageW(chat->list.handle(), LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&area));
        return area;
    };
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // The lines' dim colour is a blend of window and text and not the system's grey itself. The
    // two only have to lie within the tolerance of 30 used below.
    const COLORREF dim = GetSysColor(COLOR_GRAYTEXT);
    for (int i = 0; i < 2; ++i) {
        RECT area = lineArea(i);
        area.left += 8;   // past the own line's marker
        // The checks build on one another: the counts show first that nickname and text were
        // found, and only then do their left and right edges say anything about the order of time,
        // nickname and text.
        const ColourSpread nickname = spreadOf(picture, area, paletteColour(expected[i].participant), 60);
        const ColourSpread plain = spreadOf(picture, area, text, 60);
        const ColourSpread time = spreadOf(picture, area, dim, 30);
        EXPECT_GT(nickname.count, 20) << "line " << i << ": the nickname in its colour";
        EXPECT_GT(plain.count, 20) << "line " << i << ": the text in the text's colour";
        EXPECT_LT(nickname.right, plain.left) << "line " << i << ": only the nickname is coloured";
        EXPECT_LT(time.left, nickname.left) << "line " << i << ": the time dimly before the text";
        // With two participants, 1 - participant is the other one: 0 becomes 1 and 1 becomes 0.
        EXPECT_EQ(spreadOf(picture, area, paletteColour(1 - expected[i].participant), 60).count, 0)
            << "line " << i << ": no other participant's colour";
    }
    const RECT own = lineArea(0);
    const int middle = (own.top + own.bottom) / 2;
    // Two pixels from the left edge lies within the marker's bar; two from the right edge lies
    // beyond these short texts, where the pure background shows.
    EXPECT_EQ(picture.at(own.left + 2, middle), paletteColour(1)) << "the own line's marker";
    EXPECT_NE(picture.at(own.right - 2, middle), GetSysColor(COLOR_WINDOW)) << "the own line's tint";
    EXPECT_EQ(picture.at(lineArea(1).right - 2, (lineArea(1).top + lineArea(1).bottom) / 2), GetSysColor(COLOR_WINDOW));
    const RECT notice = lineArea(2);
    EXPECT_EQ(spreadOf(picture, notice, text, 40).count, 0) << "a notice is dim";
    EXPECT_GT(spreadOf(picture, notice, dim, 30).count, 20);

    // Ctrl+C on a selected line copies its text, without the time.
    SendMessageW(chat->list.handle(), LB_SETSEL, TRUE, 1);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit, 0x80, marks a key as held. SetKeyboardState changes the state that this thread
    // sees, so the list finds Ctrl down when the sent key arrives. It is released again right
    // after, or later keys would count as Ctrl combinations too.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(chat->list.handle(), WM_KEYDOWN, 'C', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    std::string copied;
    if (OpenClipboard(dialog)) {
        if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
            // The memory belongs to the clipboard: it is locked for copying, not freed, and must
            // not be used after CloseClipboard.
            copied = utf8FromWide(static_cast<const wchar_t*>(GlobalLock(memory)));
            GlobalUnlock(memory);
        }
        CloseClipboard();
    }
    EXPECT_EQ(copied, "amber: чужой текст");
}

// Gives a control's place in the dialog's client coordinates, so that it does not depend on where
// the window stands. MapWindowPoints takes the rectangle as its two corner points, hence the 2.
RECT placeIn(HWND dialog, int control) {
    RECT area{};
    GetWindowRect(GetDlgItem(dialog, control), &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

TEST_F(ChatDialogTest, TheWindowGrowsWithItsListAndInputAndNeverBelowTheTemplate) {
    open(REAL_ENGINE);
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX));
    RECT window{};
    GetWindowRect(dialog, &window);
    const RECT list = placeIn(dialog, CHAT_LIST);
    const RECT input = placeIn(dialog, CHAT_INPUT);
    const RECT send = placeIn(dialog, CHAT_SEND_BUTTON);
    std::string burst;
    for (int i = 0; i < 40; ++i) burst += "0:line " + std::to_string(i) + "\n";
    server.send(burst);
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 40; }));

    // 200 wider and 150 higher; SWP_NOMOVE makes the two zeros count for nothing. The list takes
    // both amounts, the input only the width, and Send keeps to the lower right corner, so it
    // moves by both.
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 200, window.bottom - window.top + 150,
                 SWP_NOMOVE | SWP_NOZORDER);
    const RECT grownList = placeIn(dialog, CHAT_LIST);
    const RECT grownInput = placeIn(dialog, CHAT_INPUT);
    const RECT grownSend = placeIn(dialog, CHAT_SEND_BUTTON);
    EXPECT_EQ(grownList.right - grownList.left, list.right - list.left + 200);
    EXPECT_EQ(grownList.bottom - grownList.top, list.bottom - list.top + 150);
    EXPECT_EQ(grownInput.top, input.top + 150);
    EXPECT_EQ(grownInput.right - grownInput.left, input.right - input.left + 200);
    EXPECT_EQ(grownInput.bottom - grownInput.top, input.bottom - input.top);
    EXPECT_EQ(grownSend.left, send.left + 200);
    EXPECT_EQ(grownSend.top, send.top + 150);
    EXPECT_TRUE(chat->list.newestInView()) << "the list still shows its newest line";

    // Asks for far less than the template's size. The window must stop at the size it had when it
    // opened, and the list must be back at its first right edge.
    SetWindowPos(dialog, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT smallest{};
    GetWindowRect(dialog, &smallest);
    EXPECT_EQ(smallest.right - smallest.left, window.right - window.left) << "the template's size is the least";
    EXPECT_EQ(smallest.bottom - smallest.top, window.bottom - window.top);
    EXPECT_EQ(placeIn(dialog, CHAT_LIST).right, list.right);

    ShowWindow(dialog, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(dialog));
    EXPECT_GT(placeIn(dialog, CHAT_LIST).right, grownList.right);
}

// What a window shows on the screen now (its DC's pixels), in the window's client coordinates.
Picture shownPixels(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    Picture picture;
    picture.width = area.right;
    picture.height = area.bottom;
    HDC shown = GetDC(window);
    HDC memory = CreateCompatibleDC(shown);
    BITMAPINFO format{};
    // The negative height puts the top row first, as Picture counts its rows. With 32 bits a pixel
    // the rows need no padding, so the loop below can run straight through.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(shown, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ before = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, picture.width, picture.height, shown, 0, 0, SRCCOPY);
        // GDI may hold drawing calls back in a batch. The copy has to be finished before the
        // bitmap's memory is read directly.
        GdiFlush();
        // Four bytes a pixel in the order blue, green, red and one unused, so the red that RGB
        // wants first is at index 2.
        const auto* pixel = static_cast<const unsigned char*>(bits);
        for (int i = 0; i < picture.width * picture.height; ++i, pixel += 4)
            picture.pixels.push_back(RGB(pixel[2], pixel[1], pixel[0]));
        // A bitmap cannot be deleted while it is selected into a device context, so the earlier
        // one goes back first.
        SelectObject(memory, before);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, shown);
    return picture;
}

// The button's caption is drawn: some of its pixels have the button text's colour.
int captionPixels(HWND button) {
    const Picture picture = shownPixels(button);
    int count = 0;
    // The wide limit of 120 also takes in the smoothed edges of the letters. The number means
    // little by itself; the test compares it with the count taken at the start.
    for (COLORREF pixel : picture.pixels) count += colourDistance(pixel, GetSysColor(COLOR_BTNTEXT)) < 120 ? 1 : 0;
    return count;
}

// Seen under wine: after a resize or a maximise the button was gone from the screen
// until it was clicked.
TEST_F(ChatDialogTest, SendIsStillDrawnAfterEveryResizeAndMaximise) {
    open(REAL_ENGINE);
    server.send("0:a line\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 1; }));
    HWND send = GetDlgItem(dialog, CHAT_SEND_BUTTON);
    // Runs the message loop for 300 ms, so that the paint messages which a resize leaves behind
    // are handled before the pixels are counted.
    auto settle = [] { pumpUntil([] { return false; }, 300ms); };
    settle();
    const int atStart = captionPixels(send);
    ASSERT_GT(atStart, 20) << "the caption is drawn at the start";
    RECT window{};
    GetWindowRect(dialog, &window);
    // Each step starts from the state the step before left. The sizes are counted from the
    // window's first size, and "smaller" is still 40 by 10 above it, so the least size does not
    // come into play.
    const struct {
        const char* step;
        std::function<void()> action;
    } steps[] =
        {
            {"wider",
             [&] {
        SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 150, window.bottom - window.top + 90,
                     SWP_NOMOVE | SWP_NOZORDER);
             }},
            {"smaller",
             [&] {
        SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 40, window.bottom - window.top + 10,
                     SWP_NOMOVE | SWP_NOZORDER);
             }},
      {"maximised", [&] { ShowWindow(dialog, SW_MAXIMIZE); }}, {"restored", [&] { ShowWindow(dialog, SW_RESTORE); }},
      };
    for (const auto& step : steps) {
        step.action();
        settle();
        // Half of the first count leaves room for letters that are smoothed a little differently,
        // and still fails for a button that is blank.
        EXPECT_GT(captionPixels(send), atStart / 2) << step.step;
    }
}

// Place and size as one text, such as "30,40 500x400", so that a single comparison covers all four
// numbers and a failure prints them readably.
std::string windowRect(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    return std::to_string(area.left) + "," + std::to_string(area.top) + " " + std::to_string(area.right - area.left) +
           "x" + std::to_string(area.bottom - area.top);
}

TEST_F(ChatDialogTest, TheWindowOpensWhereAndAsLargeAsItWasLeft) {
    const wchar_t* const key = L"Software\\lanchat-test";
    // A place kept by an earlier run would decide where the first window opens.
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    open(RECORDED_SEND, nullptr, key);
    RECT first{};
    GetWindowRect(dialog, &first);
    const int width = first.right - first.left + 120;
    const int height = first.bottom - first.top + 60;
    SetWindowPos(dialog, nullptr, 30, 40, width, height, SWP_NOZORDER);
    const std::string left = windowRect(dialog);
    EXPECT_EQ(left, "30,40 " + std::to_string(width) + "x" + std::to_string(height));
    DestroyWindow(dialog);
    // Read right after the window was destroyed: the place is stored at the dialog's end.
    EXPECT_EQ(readKeptPlace(key).normal.width, width);

    open(RECORDED_SEND, nullptr, key);
    EXPECT_EQ(windowRect(dialog), left) << "the size and place it was left at";
    ShowWindow(dialog, SW_MAXIMIZE);
    DestroyWindow(dialog);

    open(RECORDED_SEND, nullptr, key);
    EXPECT_TRUE(IsZoomed(dialog)) << "maximised as it was left";
    ShowWindow(dialog, SW_RESTORE);
    // Restoring must give the earlier size and not that of the screen, so the normal place and the
    // maximised flag have to be kept apart.
    EXPECT_EQ(windowRect(dialog), left) << "and its normal place kept beneath";
    DestroyWindow(dialog);

    // A place on a screen that is no longer there: moved whole onto this one.
    keepPlace(key, KeptPlace{{-5000, -4000, width, height}, false});
    open(RECORDED_SEND, nullptr, key);
    RECT moved{};
    GetWindowRect(dialog, &moved);
    EXPECT_GE(moved.left, 0);
    EXPECT_GE(moved.top, 0);
    // The window is moved onto the screen but not made smaller for it.
    EXPECT_EQ(moved.right - moved.left, width);
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

TEST_F(ChatDialogTest, LongLinesWrapAndKeepTheirWholeText) {
    open(REAL_ENGINE);
    std::string words;   // 98 characters, code page 1251
    while (words.size() < CHAT_TEXT_MAX_LENGTH) words += ansi("ШИРОКОЕ СЛОВО ");
    // Seven rounds of the 14-byte phrase already make 98 bytes, so nothing is cut here; a phrase
    // of another length would be.
    words.resize(CHAT_TEXT_MAX_LENGTH);
    const std::string unbroken(CHAT_TEXT_MAX_LENGTH, 'x');   // no break: cut where the line ends
    server.send("0:short\n0:" + words + "\n0:" + unbroken + "\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 3; })) << describe(chatLines());
    EXPECT_EQ(chatLines(), (Lines{"amber: short", "amber: " + utf8(words), "amber: " + unbroken}));
    auto height = [&](int i) { return SendDlgItemMessageW(dialog, CHAT_LIST, LB_GETITEMHEIGHT, i, 0); };
    // The first line takes one row, so its height is the measure. Two rows may come out slightly
    // below twice that height if space around the text counts once, hence the 2 pixels.
    EXPECT_GE(height(1), 2 * height(0) - 2) << "a line wider than the list wraps";
    EXPECT_GE(height(2), 2 * height(0) - 2);
    // A narrower list takes more lines for the same text.
    const LRESULT before = height(1);
    RECT area{};
    GetWindowRect(chat->list.handle(), &area);
    SetWindowPos(chat->list.handle(), nullptr, 0, 0, (area.right - area.left) / 2, area.bottom - area.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    // The list was resized directly and not through the dialog's layout, so its lines have to be
    // measured again by hand.
    chat->list.remeasure();
    EXPECT_GT(height(1), before);
}

TEST_F(ChatDialogTest, SendAndEnterSendTheInputAndEmptyIt) {
    open(REAL_ENGINE);
    typeMessage("Привет: 1");
    command(dialog, CHAT_SEND_BUTTON);
    // Taken before the second text is sent. Otherwise both could arrive in one receive, with
    // nothing to tell them apart.
    EXPECT_EQ(server.receive(), ansi("Привет: 1"));
    typeMessage("второе");
    command(dialog, IDOK);   // Enter where no button has the focus
    EXPECT_EQ(server.receive(), ansi("второе"));
    // The server has sent nothing back: the own lines come from the client's own echo, in the
    // order of sending.
    EXPECT_EQ(chatLines(), (Lines{"%s борис: Привет: 1", "%s борис: второе"}));
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "");
}

// One edit of the input, as the keyboard or a paste makes it.
struct InputEdit : NamedCase {
    const wchar_t* before;   // the input's text, the caret at its end
    const wchar_t* typed;    // one character typed, or a paste
    const wchar_t* after;
    const char* balloon;   // "" for none
};
// Runs the one test below once for each InputEdit, with a fresh state, connection and dialog from
// the base fixture.
class ChatInputTest : public ChatDialogTest, public ::testing::WithParamInterface<InputEdit> {};

const std::wstring X98(98, L'x');
const std::wstring Y120(120, L'y');
// What remains of "x" and a paste of 120 times y: the x and the first 97 of the pasted characters,
// 98 together.
const std::wstring X_Y97(L"x" + std::wstring(97, L'y'));

TEST_P(ChatInputTest, TakesOnlyWhatGoesOutAsItIsAndSaysWhy) {
    const InputEdit& c = GetParam();
    open(RECORDED_SEND);
    HWND input = GetDlgItem(dialog, CHAT_INPUT);
    SetWindowTextW(input, c.before);
    // SetWindowTextW leaves the caret at the start, so it is moved to the end, where the edit is
    // meant to happen.
    SendMessageW(input, EM_SETSEL, wcslen(c.before), wcslen(c.before));
    if (wcslen(c.typed) == 1)
        SendMessageW(input, WM_CHAR, c.typed[0], 0);
    else
        SendMessageW(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.typed));
    wchar_t text[1100] = {};
    GetWindowTextW(input, text, 1100);
    EXPECT_EQ(std::wstring(text), c.after);
    EXPECT_EQ(utf8FromWide(chat->balloon.shownText()), c.balloon);
    HWND balloon = nullptr;
    // A tooltip is a window of its own and not the dialog's child, so the thread's top-level
    // windows are searched for a visible one of its class. The lambda captures nothing, as a
    // callback must; the handle comes back through the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t kind[32] = {};
            GetClassNameW(window, kind, 32);
            if (IsWindowVisible(window) && std::wstring(kind) == TOOLTIPS_CLASSW)
                *reinterpret_cast<HWND*>(found) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&balloon));
    EXPECT_EQ(balloon != nullptr, *c.balloon != '\0') << "the balloon is on the screen while it says something";
    // The send goes through the dialog's usual path, so this also shows that the fitted text
    // passes on unchanged in code page 1251.
    command(dialog, CHAT_SEND_BUTTON);
    ASSERT_EQ(sentTexts.size(), 1u);
    EXPECT_EQ(sentTexts[0], ansi(utf8FromWide(c.after))) << "what is shown is what goes out";
}

// The cases cover each reason for refusing: no byte in code page 1251 (é has none either, so
// "café" keeps "caf"), a control character, which is named by its number because it cannot be
// shown, and the limit of 98. A paste keeps its good characters and loses only the others.
INSTANTIATE_TEST_SUITE_P(Edits, ChatInputTest,
                         ::testing::Values(InputEdit{"Accepted", L"привет", L"!", L"привет!", ""},
                                           InputEdit{"CharacterWithoutAByte", L"привет", L"\u263A", L"привет",
                                                     "Этот символ нельзя отправить: \u263A"},
                                           InputEdit{"PasteKeepsWhatHasBytes", L"", L"a\u263Ab\U0001F600c", L"abc",
                                                     "Эти символы нельзя отправить: \u263A \U0001F600"},
                                           InputEdit{"PasteSaysWhichWereLeftOut", L"", L"café \U0001F600", L"caf ",
                                                     "Эти символы нельзя отправить: é \U0001F600"},
                                           InputEdit{"ControlCharacterPasted", L"", L"a\tb", L"ab",
                                                     "Этот символ нельзя отправить: U+0009"},
                                           InputEdit{"TypedPastTheEnd", X98.c_str(), L"y", X98.c_str(),
                                                     "В одно сообщение входит не больше 98 знаков"},
                                           InputEdit{"PasteCutWhereItEnds", L"x", Y120.c_str(), X_Y97.c_str(),
                                                     "В одно сообщение входит не больше 98 знаков"}),
                         caseName);

TEST_F(ChatDialogTest, InputIsReadAsAtMost98CharactersAndNotWhenEmpty) {
    open(RECORDED_SEND);
    command(dialog, CHAT_SEND_BUTTON);
    EXPECT_TRUE(sentTexts.empty());
    typeMessage("   ");
    command(dialog, CHAT_SEND_BUTTON);
    typeMessage(std::string(120, 'x'));
    command(dialog, CHAT_SEND_BUTTON);
    // The empty input added nothing, three blanks count as a text, and of the 120 characters the
    // first 98 went out.
    EXPECT_EQ(sentTexts, (Lines{"   ", std::string(98, 'x')}));
}

TEST_F(ChatDialogTest, ClosedChatSendsNothingAndEndsWithTheSpaceBar) {
    open(RECORDED_SEND);
    // Set directly and without any notice from the socket, so the dialog must look at the flag at
    // the moment of the command.
    state.closed = true;
    typeMessage("still here");
    command(dialog, CHAT_SEND_BUTTON);
    command(dialog, IDOK);
    EXPECT_TRUE(sentTexts.empty());
    // The text was not sent, so it must not be cleared away.
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "still here");
    // A blank typed into a text is text; anywhere else the space bar ends the dialog.
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(chat->ended);
    // The same key at another control: the list takes no text, so the space bar ends the dialog
    // even though something is still typed in the input.
    SendDlgItemMessageW(dialog, CHAT_LIST, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(chat->ended);
}

TEST_F(ChatDialogTest, SpaceInAnEmptyInputEndsAClosedChat) {
    open(RECORDED_SEND);
    state.closed = true;
    // With nothing typed there is no text that a blank could belong to, so here the input too lets
    // the space bar end the dialog.
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(chat->ended);
}

TEST_F(ChatDialogTest, SpaceIsAnOrdinaryCharacterWhileTheChatRuns) {
    open(RECORDED_SEND);
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    // SendMessage goes past the message loop, where TranslateMessage would make the character out
    // of the key, so the test sends both messages itself.
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_CHAR, ' ', 0);
    EXPECT_FALSE(chat->ended);
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), " ");
}

TEST_F(ChatDialogTest, EscEndsTheDialog) {
    open(RECORDED_SEND);
    // IDCANCEL is the command that Windows makes of Esc in a dialog.
    command(dialog, IDCANCEL);
    EXPECT_TRUE(chat->ended);
}

// Asks by number: CHILDID_SELF is the control itself, and a list's lines are counted from 1. A
// failed call and a missing name both give "(none)", which matches no expected name. The string
// belongs to the caller, who must free it.
std::string accessibleName(IAccessible* object, LONG child) {
    VARIANT which{};
    which.vt = VT_I4;
    which.lVal = child;
    BSTR name = nullptr;
    if (object->get_accName(which, &name) != S_OK || name == nullptr) return "(none)";
    std::string text = utf8FromWide(name);
    SysFreeString(name);
    return text;
}

TEST_F(ChatDialogTest, ScreenReadersGetEveryControlsNameAndEachLineOfTheList) {
    open(REAL_ENGINE);
    server.send("0:first\n0:" + ansi("вторая строка") + "\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 2; }));
    // The list box keeps each line's text, which is what the runtime reads of an
    // owner-drawn list: without LBS_HASSTRINGS it would have only the item data.
    EXPECT_TRUE(GetWindowLongW(chat->list.handle(), GWL_STYLE) & LBS_HASSTRINGS);
    EXPECT_EQ(chatLines(), (Lines{"amber: first", "amber: вторая строка"}));
    // The checks above need no accessibility runtime and have already run; only the names are left
    // out on such a system.
    if (!chat->controlsNamed) GTEST_SKIP() << "this system's accessibility runtime takes no names (wine 8)";
    const struct {
        int control;
        const char* name;
    } controls[] = {{CHAT_LIST, "Переписка"}, {CHAT_INPUT, "Сообщение"}, {CHAT_SEND_BUTTON, "Отправить"}};
    for (const auto& c : controls) {
        IAccessible* object = nullptr;
        ASSERT_EQ(AccessibleObjectFromWindow(GetDlgItem(dialog, c.control), static_cast<DWORD>(OBJID_CLIENT),
                                             IID_IAccessible, reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_EQ(accessibleName(object, CHILDID_SELF), c.name) << c.control;
        if (c.control == CHAT_LIST) {
            // Child 1 is the line with list index 0.
            EXPECT_EQ(accessibleName(object, 1), "amber: first");
            EXPECT_EQ(accessibleName(object, 2), "amber: вторая строка");
        }
        // AccessibleObjectFromWindow hands over a reference, which has to be given back for each
        // control.
        object->Release();
    }
}

// The lines' times and notices, and every nickname, at 4.5:1 or more on the list
// (WCAG 2 relative luminance), in the system's colours as they are.
TEST(LineColoursTest, TimesNoticesAndNicknamesReadOnTheListsBackground) {
    // Undoes the sRGB curve for one channel, because the luminance weights apply to linear light.
    // Values up to 10 (10 / 255 = 0.039) lie on the straight part of the curve, larger ones on the
    // power part.
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](COLORREF c) {
        return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
    };
    // The lighter colour goes on top whatever the order of the arguments. Black on white gives
    // 1.05 / 0.05 = 21, two equal colours give 1.
    const auto contrast = [&](COLORREF a, COLORREF b) {
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    // With black text on a white window the dim colour is a grey of 105, which comes to about
    // 5.5:1.
    LineLook notice;
    notice.kind = LineKind::Notice;
    notice.secondOfDay = 3600;
    const LineColours dim = lineColours(notice, false);
    EXPECT_GE(contrast(dim.time, dim.background), 4.5);
    EXPECT_GE(contrast(dim.text, dim.background), 4.5);
    for (int participant = 0; participant < NICKNAME_PALETTE_SIZE; ++participant) {
        // Own lines are tried as well because their tinted background lies nearer to the colours
        // on it than the plain window does.
        for (LineKind kind : {LineKind::Participant, LineKind::Own}) {
            LineLook look;
            look.kind = kind;
            look.participant = participant;
            const LineColours colours = lineColours(look, false);
            EXPECT_GE(contrast(colours.nickname, colours.background), 4.5) << participant;
            EXPECT_GE(contrast(colours.time, colours.background), 4.5) << participant;
        }
    }
}

// confirmLeaving is a plain function pointer and can carry no data, so the count is global and a
// test sets it to 0 before it begins.
int leavingQuestions = 0;
// The comma operator counts the question first and then gives the answer as the function's value.
bool answerLeave(HWND) { return ++leavingQuestions, true; }
bool answerStay(HWND) { return ++leavingQuestions, false; }

// Esc (or the close box, the same command) with a text typed asks first; leaving a
// running chat is the transcript's last line.
TEST_F(ChatDialogTest, LeavingWithAnUnsentTextAsksAndTheTranscriptSaysTheUserLeft) {
    TempFolder folder("chat-leave-");
    ASSERT_TRUE(folder.made());
    state.chatRecord.clock = [] { return clock_time::LocalTime{2026, 12, 25, 12, 34, 56}; };
    open(REAL_ENGINE, folder.path().c_str());
    // Copied while the dialog is open; the file is read further down, after the dialog's end has
    // closed it.
    const std::string path = state.chatRecord.transcriptPath;
    leavingQuestions = 0;
    chat->confirmLeaving = answerStay;
    typeMessage("не отправлено");
    command(dialog, IDCANCEL);
    EXPECT_EQ(leavingQuestions, 1);
    EXPECT_FALSE(chat->ended) << "the user chose to stay";
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "не отправлено");

    chat->confirmLeaving = answerLeave;
    // The text is still in the input, so the same command must ask again; an earlier answer is not
    // remembered.
    command(dialog, IDCANCEL);
    EXPECT_EQ(leavingQuestions, 2);
    EXPECT_TRUE(chat->ended);
    DestroyWindow(dialog);
    dialog = nullptr;
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string last = std::string("12:34:56 Вы вышли из чата") + userfiles::LINE_END;
    // Without this check a shorter file would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(text.size(), last.size()) << text;
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

TEST_F(ChatDialogTest, NothingTypedOrAClosedChatLeavesWithoutAsking) {
    leavingQuestions = 0;
    open(RECORDED_SEND);
    // If the dialog asked after all, this answer would keep it open: ended and the count of
    // questions then both fail.
    chat->confirmLeaving = answerStay;
    command(dialog, IDCANCEL);
    EXPECT_TRUE(chat->ended);
    DestroyWindow(dialog);
    open(RECORDED_SEND);
    chat->confirmLeaving = answerStay;
    // The second case has a text typed, but the chat is closed: it could not be sent any more, so
    // there is nothing to ask about.
    state.closed = true;
    typeMessage("still here");
    command(dialog, IDCANCEL);
    EXPECT_TRUE(chat->ended);
    EXPECT_EQ(leavingQuestions, 0);
}

TEST_F(ChatDialogTest, PageKeysAndCtrlEndInTheInputMoveTheList) {
    open(REAL_ENGINE);
    std::string burst;
    for (int i = 0; i < 60; ++i) burst += "0:line " + std::to_string(i) + "\n";
    server.send(burst);
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 60; }));
    HWND input = GetDlgItem(dialog, CHAT_INPUT);
    typeMessage("half typed");
    auto top = [&] { return SendMessageW(chat->list.handle(), LB_GETTOPINDEX, 0, 0); };
    // While the newest line is in view this is the highest top index the list reaches, so any page
    // up must give a smaller one.
    const LRESULT bottom = top();
    SendMessageW(input, WM_KEYDOWN, VK_PRIOR, 0);
    const LRESULT onePage = top();
    EXPECT_LT(onePage, bottom);
    SendMessageW(input, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_LT(top(), onePage);
    SendMessageW(input, WM_KEYDOWN, VK_NEXT, 0);
    // Page down must undo exactly one page up. The index can be compared because all the lines are
    // short and equally high.
    EXPECT_EQ(top(), onePage);
    server.send("0:below\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 61; }));
    // The list is still one page up when the line arrives, so it stays below the view and the sign
    // comes out.
    EXPECT_TRUE(IsWindowVisible(chat->sign.handle()));
    // Ctrl+End: the key state is the thread's, as the keyboard leaves it.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(input, WM_KEYDOWN, VK_END, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(chat->list.newestInView());
    EXPECT_FALSE(IsWindowVisible(chat->sign.handle()));
    // Ctrl+End belongs to the list here, and none of the keys may have changed the half-typed
    // text.
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "half typed");
}

TEST_F(ChatDialogTest, ACounterInTheInputShowsWhatIsLeftNearTheEnd) {
    open(RECORDED_SEND);
    HWND counter = chat->bytesLeft.handle();
    ASSERT_NE(counter, nullptr);
    // EM_GETMARGINS returns the left margin in the low word and the right one in the high word.
    // The right one is noted before the counter has ever been shown.
    const WORD ownMargin = HIWORD(SendDlgItemMessageW(dialog, CHAT_INPUT, EM_GETMARGINS, 0, 0));
    const struct {
        std::string typed;
        bool shown;
        const char* left;
    } cases[] = {
        {"", false, ""},
        {std::string(77, 'x'), false, ""},
        {std::string(78, 'x'), true, "20"},
        {std::string(98, 'x'), true, "0"},
        {"x", false, ""},
    };
    for (const auto& c : cases) {
        typeMessage(c.typed);
        EXPECT_EQ(IsWindowVisible(counter) != FALSE, c.shown) << c.typed.size() << " typed";
        if (c.shown) {
            EXPECT_EQ(textOf(counter), c.left);
        }
        RECT counterArea{};
        GetWindowRect(counter, &counterArea);
        const LRESULT margins = SendDlgItemMessageW(dialog, CHAT_INPUT, EM_GETMARGINS, 0, 0);
        if (c.shown) {
            EXPECT_GE(HIWORD(margins), counterArea.right - counterArea.left) << "the text keeps clear of the counter";
        } else {
            EXPECT_EQ(HIWORD(margins), ownMargin);
        }
    }
}

// Describes the list for a failed check: its client height, the top index, then height, top and
// bottom of the lines from there on. gtest evaluates a streamed message only on failure, so it
// costs nothing while the test passes.
std::string debugList(HWND list) {
    RECT client{};
    GetClientRect(list, &client);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    std::ostringstream text;
    text << " client " << client.bottom << " top " << top << ":";
    for (LRESULT i = top; i < count; ++i) {
        RECT item{};
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        text << " " << SendMessageW(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0) << "@" << item.top << "-"
             << item.bottom;
    }
    return text.str();
}

// Lines wrapped to one, two and three rows: the list must still take the newest
// line for shown, however the heights add up.
TEST_F(ChatDialogTest, TheListFollowsWrappedLinesOfSeveralHeights) {
    // The whole array is cleared first and then filled but for its last byte, which stays the
    // terminating zero.
    std::memset(state.nicknames[0], 0, NICK_SIZE);
    std::memset(state.nicknames[0], '\xD8', NICK_SIZE - 1);   // 49 times "Ш"
    open(REAL_ENGINE);
    const std::string wide(CHAT_TEXT_MAX_LENGTH, '\xD8');
    // The longest text the input allows, in a wide letter and without a blank. After the 49-letter
    // nickname it needs more rows than the lines made of words.
    const std::string words = [] {
        std::string text;
        while (text.size() < 90) text += ansi("широкое слово ");
        return text;
    }();
    const std::string lines[] = {"0:short", "0:" + words, "0:" + wide, "0:" + words + "!", "0:ok"};
    std::size_t count = 0;
    for (int round = 0; round < 6; ++round) {
        for (const std::string& line : lines) {
            server.send(line + "\n");
            ++count;
            // Waits for one line at a time. If the lines came in a batch, a list that lost its
            // place in between and found it again would go unnoticed.
            ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == count; }));
            EXPECT_TRUE(chat->list.newestInView()) << "after line " << count << debugList(chat->list.handle());
            EXPECT_FALSE(IsWindowVisible(chat->sign.handle())) << "after line " << count << ": nobody scrolled";
        }
    }
    // Shows that the five kinds of line really had at least three heights; with equal ones the
    // checks above would prove little.
    std::set<LRESULT> heights;
    for (std::size_t i = 0; i < 5; ++i) heights.insert(SendDlgItemMessageW(dialog, CHAT_LIST, LB_GETITEMHEIGHT, i, 0));
    EXPECT_GE(heights.size(), 3u) << "lines of several heights";
}

// What a chat window is expected to have beside its lines.

std::string clipboardText(HWND owner) {
    // Stays empty when the clipboard cannot be opened or holds no text, so a comparison with the
    // expected lines then fails.
    std::string text;
    if (OpenClipboard(owner)) {
        if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
            text = utf8FromWide(static_cast<const wchar_t*>(GlobalLock(memory)));
            GlobalUnlock(memory);
        }
        CloseClipboard();
    }
    return text;
}

void pressControlC(HWND window) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(window, WM_KEYDOWN, 'C', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

TEST_F(ChatDialogTest, ThePanelShowsTheParticipantsAndWhoLeft) {
    open(REAL_ENGINE);
    EXPECT_EQ(listLines(dialog, CHAT_PEOPLE_LIST), (Lines{"amber", "%s борис (вы)"}));
    const RECT list = placeIn(dialog, CHAT_LIST);
    const RECT panel = placeIn(dialog, CHAT_PEOPLE_LIST);
    EXPECT_GE(panel.left, list.right) << "beside the chat list";
    EXPECT_EQ(panel.bottom, list.bottom);
    // A bare number without a colon says that this participant has left. In a chat of two nobody
    // else remains, so the chat ends as well.
    server.send("0\n");
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); })) << describe(chatLines());
    EXPECT_EQ(listLines(dialog, CHAT_PEOPLE_LIST), (Lines{"amber (вышел из чата)", "%s борис (вы)"}));

    RECT window{};
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 120, window.bottom - window.top + 90,
                 SWP_NOMOVE | SWP_NOZORDER);
    // The panel keeps its width and moves with the right edge, while its lower edge goes on
    // matching the list's.
    const RECT grown = placeIn(dialog, CHAT_PEOPLE_LIST);
    EXPECT_EQ(grown.left, panel.left + 120) << "at the right edge";
    EXPECT_EQ(grown.bottom, placeIn(dialog, CHAT_LIST).bottom);
}

TEST_F(ChatDialogTest, ALineThatNamesTheUserIsMarkedAndSeveralLinesCopyTogether) {
    open(REAL_ENGINE);
    // "%s борис" in the wire's code page, in capitals, then within a longer word.
    server.send("0:hi %S \xC1\xCE\xD0\xC8\xD1!\n0:%s \xE1\xEE\xF0\xE8\xF1\xEA\xE0\n0:third\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 3; })) << describe(chatLines());
    // Case does not matter, in Latin or in Cyrillic letters, so the capitals still name the user.
    // In the second line the nickname is only the beginning of a longer word and does not count.
    EXPECT_TRUE(chat->list.lookOf(0).mention);
    EXPECT_FALSE(chat->list.lookOf(1).mention);
    EXPECT_FALSE(chat->list.lookOf(2).mention);
    const Picture picture = pictureOf(chat->list.handle());
    RECT first{};
    SendMessageW(chat->list.handle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    RECT third{};
    SendMessageW(chat->list.handle(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    // Both pixels lie near the right edge, away from the text. The two lines are from the same
    // participant, so the tint can only come from the mention. The picture is taken before
    // anything is selected, since a selected line shows the highlight instead.
    EXPECT_NE(picture.at(first.right - 2, (first.top + first.bottom) / 2),
              picture.at(third.right - 2, (third.top + third.bottom) / 2))
        << "the mention is tinted";

    // The third line is selected before the first, so the copied text shows whether the lines
    // follow the list or the order of selecting.
    SendMessageW(chat->list.handle(), LB_SETSEL, TRUE, 2);
    SendMessageW(chat->list.handle(), LB_SETSEL, TRUE, 0);
    pressControlC(chat->list.handle());
    EXPECT_EQ(clipboardText(dialog), "amber: hi %S БОРИС!\r\namber: third") << "in the list's order";
}

// Global because the dialog's clock is a plain function pointer; a test moves the day on by
// changing it, and sets it first so as not to depend on other tests.
clock_time::LocalTime chatDay{2027, 1, 4, 23, 59, 0};
clock_time::LocalTime testDay() { return chatDay; }

TEST_F(ChatDialogTest, ADateLineComesWhenTheDayChanges) {
    chatDay = {2027, 1, 4, 23, 59, 0};
    now = testDay;
    open(REAL_ENGINE);
    server.send("0:late\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 1; })) << describe(chatLines());
    chatDay = {2027, 1, 5, 0, 1, 0};
    server.send("0:early\n");
    // Two more lines for one text: the date line is added when the first line of the new day
    // arrives, and stands before it. The first day got none.
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 3; })) << describe(chatLines());
    EXPECT_EQ(chatLines(), (Lines{"amber: late", "Вторник, 5 января 2027 г.", "amber: early"}));
    EXPECT_EQ(chat->list.lookOf(1).kind, LineKind::Notice);
}

TEST_F(ChatDialogTest, ALineInTheBackgroundShowsATrayBalloon) {
    open(REAL_ENGINE);
    SetForegroundWindow(dialog);
    // The foreground does not change at once, so the loop runs until it has; a line that came
    // earlier would be judged by the old state.
    ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == dialog; }));
    server.send("0:seen\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 1; }));
    EXPECT_EQ(chat->balloons, 0) << "the user is looking";

    // A second window of the same thread takes the foreground, which puts the chat window in the
    // background without hiding or minimising it.
    HWND elsewhere = CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(elsewhere);
    ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == elsewhere; }));
    server.send("0:\xCF\xF0\xE8\xE2\xE5\xF2\n");   // "Привет"
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 2; }));
    EXPECT_EQ(chat->balloons, 1);
    EXPECT_EQ(utf8FromWide(chat->lastBalloon), "amber: Привет");
    sendChatText(state, "mine", &chat->port);
    // The dialog is still in the background here, so it is the line's sender and not the
    // foreground that keeps the balloon away.
    EXPECT_EQ(chat->balloons, 1) << "the own echo shows none";
    DestroyWindow(elsewhere);
}

TEST_F(ChatDialogTest, ASecondWindowOfTheUserOpensOffset) {
    open(REAL_ENGINE);
    EXPECT_EQ(chat->windowSlot, 0);
    ClientState otherState;
    initClientState(otherState);
    otherState.closed = false;
    ChatDialog other{otherState, RECORDED_SEND, {}};
    // Without a kept place the offset can only come from the window's slot.
    other.placeKey = nullptr;
    other.keepTranscript = false;
    HWND second = openDialog(CHAT_TEMPLATE, chatDialogProcedure, &other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(other.windowSlot, 1);
    RECT a{}, b{};
    GetWindowRect(dialog, &a);
    GetWindowRect(second, &b);
    EXPECT_GT(b.top, a.top) << "below the first";
    EXPECT_GT(b.left, a.left) << "right of the first";
    DestroyWindow(second);

    // The slot is free again once its window has gone.
    ChatDialog third{otherState, RECORDED_SEND, {}};
    third.placeKey = nullptr;
    third.keepTranscript = false;
    HWND again = openDialog(CHAT_TEMPLATE, chatDialogProcedure, &third);
    ASSERT_NE(again, nullptr);
    // 1 and not 2: the fixture's window still holds slot 0, and the slot that was given back is
    // the lowest free one.
    EXPECT_EQ(third.windowSlot, 1);
    DestroyWindow(again);
}

}   // namespace
