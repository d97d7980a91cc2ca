// Client.exe's chat whose Server's machine leaves the network: joined through the
// real engine, the chat dialog shows the end as for a closed connection. Needs a
// network of its own, where the script takes the Server's link down
// (scripts/dead-peer-netns-test.py server ... WINE_BUILD).
#include <winsock2.h>

#include "chat_dialog.h"
#include "dialog_harness.h"
#include "login.h"
#include "traffic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// CHAT_DEAD_SERVER: the Server's address; with CHAT_DEAD_SERVER_TALKING the chat
// sends a text every 200 ms meanwhile, so that what it sends is never acknowledged.
TEST(DeadServer, TheChatEndsAsForAClosedConnection) {
    const char* server = std::getenv("CHAT_DEAD_SERVER");
    if (server == nullptr) GTEST_SKIP() << "needs a network of its own: scripts/dead-peer-netns-test.py";
    const bool talking = std::getenv("CHAT_DEAD_SERVER_TALKING") != nullptr;
    ClientState state;
    initClientState(state);
    char address[ADDRESS_TEXT_SIZE] = {};
    std::snprintf(address, sizeof address, "%s", server);
    ASSERT_TRUE(connectAndRegisterOnPort(state, address, "birch", nullptr, CHAT_PORT));
    state.closed = false;

    const EngineCalls engine{nullptr, sendChatText, pollAndReceive, sendPendingTexts, hasPendingTexts};
    std::unique_ptr<ChatDialog> chat(new ChatDialog{state, engine, {}});
    chat->placeKey = nullptr;
    chat->keepTranscript = false;
    HWND dialog = openDialog(CHAT_TEMPLATE, chatDialogProcedure, chat.get());
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    say("joined");
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!state.closed && std::chrono::steady_clock::now() < deadline) {
        if (talking) {
            setControlText(dialog, CHAT_INPUT, "still here");
            command(dialog, CHAT_SEND_BUTTON);
        }
        pumpUntil([&] { return state.closed.load(); }, 200ms);
    }
    ASSERT_TRUE(state.closed.load()) << describe(listLines(dialog, CHAT_LIST));
    say("ended");
    const std::vector<std::string> lines = listLines(dialog, CHAT_LIST);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Сервер разорвал соединение!"), std::string::npos) << describe(lines);
    DestroyWindow(dialog);
    closeClientSocket(state);
}

}   // namespace
