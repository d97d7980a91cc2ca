// The login on the real chat port, and a whole chat through the real Server.
// Both need the port to themselves (CTest's lock on port 2500, or a private
// network namespace).
#include "client_state.h"
#include "fake_server.h"
#include "login.h"
#include "recording_dialog.h"
#include "wait_until.h"

#ifdef CHAT_REAL_SERVER
#include "server_process.h"
#include "traffic.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

TEST(ChatPortTest, ProgramLogsInOnTheChatPort) {
    FakeServer server(CHAT_PORT);
    ASSERT_TRUE(server.listening()) << "port " << CHAT_PORT << " is taken";
    ClientState state;
    initClientState(state);
    RecordingDialog dialog;
    LoginRequest request;
    std::strcpy(request.nickname, "amber");
    request.dialog = &dialog;

    std::thread worker([&] { ConnectionWorker(state, request); });
    int peer = server.accept();
    std::string nickname = FakeServer::read(peer, 5);
    FakeServer::send(peer, "0 birch\n");
    worker.join();

    EXPECT_EQ(nickname, "amber");
    EXPECT_EQ(state.port, CHAT_PORT);
    EXPECT_STREQ(request.addressText, "127.0.0.1");
    EXPECT_FALSE(state.closed) << describe(dialog.lines(LOGIN_INFO_LIST));
    EXPECT_EQ(dialog.lines(LOGIN_PARTICIPANTS_LIST), (Lines{"amber", "birch"}));
    closeClientSocket(state);
    FakeServer::close(peer);
}

#ifdef CHAT_REAL_SERVER
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A chat through the real Server (built only where the Server is part of the build).
class RealServerTest : public ::testing::Test {
protected:
    static constexpr int PARTICIPANTS = 3;

    void SetUp() override {
        server.emplace(ServerProcess::Console::Pipe);
        ASSERT_TRUE(server->waitFor("Waiting connection...")) << "the server never listened";
        // The operator types the participant count; the pipe stays open, like a console.
        server->type(std::to_string(PARTICIPANTS) + "\n");
        for (int i = 0; i < PARTICIPANTS; ++i) initClientState(clients[i]);
    }

    void TearDown() override {
        // The server first: its end closes every connection, so no worker stays blocked.
        server.reset();
        for (auto& worker : workers)
            if (worker.joinable()) worker.join();
        for (auto& client : clients) closeClientSocket(client);
    }

    std::string console_() const { return server ? server->output() : std::string(); }

    // Starts participant i's login and waits until it has connected and sent its
    // nickname, so that the server takes the participants in index order.
    void join(int i, const char* nickname) {
        std::strcpy(requests[i].nickname, nickname);
        requests[i].dialog = &logins[i];
        workers[i] = std::thread([this, i] { ConnectionWorker(clients[i], requests[i]); });
        ASSERT_TRUE(waitUntil([&] {
            return contains(logins[i].lines(LOGIN_INFO_LIST), "Сервер продолжает искать клиентов...");
        })) << nickname
            << " did not connect: " << describe(logins[i].lines(LOGIN_INFO_LIST));
    }

    // Ticks participant i's chat until its list holds `count` lines or the chat closes.
    void receive(int i, std::size_t count) {
        waitUntil([&] { return chats[i].lines(CHAT_LIST).size() >= count || clients[i].closed; }, DEADLINE,
                  [&] {
            waitReadable(currentSocket(clients[i]), 100ms);
            pollAndReceive(clients[i], &chats[i]);
        });
    }

    Lines chat(int i) const { return chats[i].lines(CHAT_LIST); }

    std::optional<ServerProcess> server;
    ClientState clients[PARTICIPANTS];
    LoginRequest requests[PARTICIPANTS];
    RecordingDialog logins[PARTICIPANTS];
    RecordingDialog chats[PARTICIPANTS];
    std::thread workers[PARTICIPANTS];
};

TEST_F(RealServerTest, ThreeParticipantsChatAndLeave) {
    const char* names[PARTICIPANTS] = {"amber", "birch", "cedar"};
    for (int i = 0; i < PARTICIPANTS; ++i) ASSERT_NO_FATAL_FAILURE(join(i, names[i]));
    for (int i = 0; i < PARTICIPANTS; ++i) {
        ASSERT_TRUE(waitUntil([&] { return logins[i].shown(LOGIN_FINAL_BUTTON); }))
            << names[i] << ": " << describe(logins[i].lines(LOGIN_INFO_LIST)) << "\nconsole:\n"
            << console_();
        workers[i].join();
        ASSERT_FALSE(clients[i].closed) << names[i] << ": " << describe(logins[i].lines(LOGIN_INFO_LIST));
        EXPECT_EQ(clients[i].ownIndex, i);
        EXPECT_EQ(logins[i].lines(LOGIN_PARTICIPANTS_LIST), (Lines{"amber", "birch", "cedar"}));
    }

    // One text at a time, so that the order in which the server relays them is fixed.
    sendChatText(clients[0], "hi", &chats[0]);
    receive(1, 1);
    receive(2, 1);
    sendChatText(clients[1], "a:b", &chats[1]);
    receive(0, 2);
    receive(2, 2);
    EXPECT_EQ(chat(0), (Lines{"amber: hi", "birch: a:b"})) << describe(chat(0));
    EXPECT_EQ(chat(1), (Lines{"amber: hi", "birch: a:b"})) << describe(chat(1));
    EXPECT_EQ(chat(2), (Lines{"amber: hi", "birch: a:b"})) << describe(chat(2));

    closeClientSocket(clients[2]);   // cedar closes the chat dialog
    const std::string cedarLeft = "Пользователь №3 (cedar) разорвал соединение! Осталось пользователей - 2";
    receive(0, 3);
    receive(1, 3);
    EXPECT_EQ(chat(0).back(), cedarLeft) << describe(chat(0));
    EXPECT_EQ(chat(1).back(), cedarLeft) << describe(chat(1));
    EXPECT_FALSE(clients[0].closed);

    closeClientSocket(clients[1]);
    receive(0, 5);
    EXPECT_EQ(chat(0), (Lines{"amber: hi", "birch: a:b", cedarLeft,
                              "Пользователь №2 (birch) разорвал соединение! Осталось пользователей - 1",
                              "В чате осталсь только вы. Для окончания работы закройте это окно!"}))
        << describe(chat(0)) << "\nconsole:\n"
        << console_();
    EXPECT_TRUE(clients[0].closed);
    EXPECT_EQ(chats[0].titles(), Lines{"Чат (amber) - закрытие чата"});
}

#endif   // CHAT_REAL_SERVER

}   // namespace
