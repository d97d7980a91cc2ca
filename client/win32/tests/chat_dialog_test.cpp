// The chat dialog from template 102 over the real engine and a loopback connection:
// traffic arrives as socket notices (no timer), Send and Enter send, and a closed
// chat ends with the space bar.
// Winsock 2 must come before windows.h.
#include <winsock2.h>

#include "chat_dialog.h"
#include "dialog_harness.h"
#include "fake_server.h"
#include "socket_calls.h"
#include "tcp_peer.h"
#include "traffic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> sentTexts;

void recordSend(ClientState&, const char* text, DialogPort*) { sentTexts.emplace_back(text); }

// The server's end of a loopback connection whose client end is the state's socket.
class LoopbackServer {
public:
    LoopbackServer() : client_(server_.port()), peer_(server_.accept()) {}
    ~LoopbackServer() { close(); }
    bool connected() const { return client_.connected() && peer_ >= 0; }
    // The client's end, for the state to own.
    int takeClientSocket() { return client_.release(); }
    void send(const std::string& bytes) { FakeServer::send(peer_, bytes); }
    // What arrives within `limit`, at most one receive of it.
    std::string receive(std::chrono::milliseconds limit = DEADLINE) {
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
    void close() {
        FakeServer::close(peer_);
        peer_ = -1;
    }

private:
    FakeServer server_;
    TcpPeer client_;
    int peer_;
};

class ChatDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sentTexts.clear();
        initClientState(state);
        std::strcpy(state.nicknames[0], "amber");
        std::strcpy(state.nicknames[1], "%s \xE1\xEE\xF0\xE8\xF1");   // "%s борис"
        state.ownIndex = 1;
        state.userCount = 2;
        state.closed = false;
        ASSERT_TRUE(server.connected());
        setSocket(state, server.takeClientSocket());
    }
    void open(EngineCalls engine) {
        chat.reset(new ChatDialog{state, engine, {}});
        dialog = openDialog(CHAT_TEMPLATE, chatDialogProcedure, chat.get());
        ASSERT_NE(dialog, nullptr) << "template 102 could not be made, error " << GetLastError();
        ShowWindow(dialog, SW_SHOW);
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        closeClientSocket(state);
    }

    void typeMessage(const std::string& text) { setControlText(dialog, CHAT_INPUT, text); }
    Lines chatLines() { return listLines(dialog, CHAT_LIST); }

    ClientState state;
    LoopbackServer server;
    std::unique_ptr<ChatDialog> chat;
    HWND dialog = nullptr;
};

const EngineCalls REAL_ENGINE{nullptr, sendChatText, pollAndReceive, sendPendingTexts, hasPendingTexts};
const EngineCalls RECORDED_SEND{nullptr, recordSend, pollAndReceive, nullptr, nullptr};

TEST_F(ChatDialogTest, TitleHoldsTheNicknameAsPlainText) {
    open(REAL_ENGINE);
    EXPECT_EQ(textOf(dialog), "Чат (%s борис)");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CHAT_INPUT));
}

TEST_F(ChatDialogTest, ServerLinesArriveWithoutATimer) {
    open(REAL_ENGINE);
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
    pumpUntil([] { return false; }, 100ms);   // a late notice must not add a second line
    EXPECT_EQ(chatLines(),
              (Lines{"amber: last words", "Сервер разорвал соединение! Для окончания закройте окно!"}));
    EXPECT_EQ(textOf(dialog), "Чат (%s борис) - сервер разорвал соединение");
    EXPECT_FALSE(chat->watching);
}

TEST_F(ChatDialogTest, EverythingSentBeforeTheEndIsShownBeforeTheEnd) {
    open(REAL_ENGINE);
    // Far more than one receive takes, all waiting when the end is announced.
    const std::string line = "0:" + std::string(99, 'x') + "\n";
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += line;
    server.send(burst);
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return state.closed.load(); }, WINE_DEADLINE)) << chatLines().size() << " lines";
    Lines lines = chatLines();
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines[1999], "amber: " + std::string(99, 'x'));
    EXPECT_EQ(lines.back(), "Сервер разорвал соединение! Для окончания закройте окно!");
}

TEST_F(ChatDialogTest, TextsThatHadToWaitGoOutInOrderWhenTheServerReadsAgain) {
    open(REAL_ENGINE);
    server.shrinkBuffers(currentSocket(state));
    // The server reads nothing until the window has had to keep texts back.
    std::string expected;
    for (int i = 0; i < 1000 && !hasPendingTexts(state); ++i) {
        std::string text = "text " + std::to_string(i) + " ";
        text.resize(CHAT_TEXT_MAX_LENGTH, 'x');
        typeMessage(text);
        command(dialog, CHAT_SEND_BUTTON);
        expected += text;
    }
    ASSERT_TRUE(hasPendingTexts(state)) << "the socket took every text at once";
    std::string received;
    // Each read makes room, and the socket's notice sends what waits.
    ASSERT_TRUE(pumpUntil([&] {
        received += server.receive(0ms);
        return received.size() >= expected.size();
    }, WINE_DEADLINE)) << received.size() << " of " << expected.size() << " bytes";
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
    EXPECT_GT(top(), 0) << "the newest line must be in view";
    SendDlgItemMessageW(dialog, CHAT_LIST, LB_SETTOPINDEX, 0, 0);   // the user scrolls up
    server.send("0:one more\n");
    ASSERT_TRUE(pumpUntil([&] { return chatLines().size() == 41; }));
    EXPECT_EQ(top(), 0) << "reading back, the user keeps the place";
}

TEST_F(ChatDialogTest, SendAndEnterSendTheInputAndEmptyIt) {
    open(REAL_ENGINE);
    typeMessage("Привет: 1");
    command(dialog, CHAT_SEND_BUTTON);
    EXPECT_EQ(server.receive(), ansi("Привет: 1"));
    typeMessage("второе");
    command(dialog, IDOK);   // Enter where no button has the focus
    EXPECT_EQ(server.receive(), ansi("второе"));
    EXPECT_EQ(chatLines(), (Lines{"%s борис: Привет: 1", "%s борис: второе"}));
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "");
}

TEST_F(ChatDialogTest, InputIsReadAsAtMost98CharactersAndNotWhenEmpty) {
    open(RECORDED_SEND);
    command(dialog, CHAT_SEND_BUTTON);
    EXPECT_TRUE(sentTexts.empty());
    typeMessage("   ");
    command(dialog, CHAT_SEND_BUTTON);
    typeMessage(std::string(120, 'x'));
    command(dialog, CHAT_SEND_BUTTON);
    EXPECT_EQ(sentTexts, (Lines{"   ", std::string(98, 'x')}));
}

TEST_F(ChatDialogTest, ClosedChatSendsNothingAndEndsWithTheSpaceBar) {
    open(RECORDED_SEND);
    state.closed = true;
    typeMessage("still here");
    command(dialog, CHAT_SEND_BUTTON);
    command(dialog, IDOK);
    EXPECT_TRUE(sentTexts.empty());
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), "still here");
    // A blank typed into a text is text; anywhere else the space bar ends the dialog.
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(chat->ended);
    SendDlgItemMessageW(dialog, CHAT_LIST, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(chat->ended);
}

TEST_F(ChatDialogTest, SpaceInAnEmptyInputEndsAClosedChat) {
    open(RECORDED_SEND);
    state.closed = true;
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(chat->ended);
}

TEST_F(ChatDialogTest, SpaceIsAnOrdinaryCharacterWhileTheChatRuns) {
    open(RECORDED_SEND);
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_KEYDOWN, VK_SPACE, 0);
    SendDlgItemMessageW(dialog, CHAT_INPUT, WM_CHAR, ' ', 0);
    EXPECT_FALSE(chat->ended);
    EXPECT_EQ(controlText(dialog, CHAT_INPUT), " ");
}

TEST_F(ChatDialogTest, EscEndsTheDialog) {
    open(RECORDED_SEND);
    command(dialog, IDCANCEL);
    EXPECT_TRUE(chat->ended);
}

}  // namespace
