// The login's discovery against servers that are test sockets on 127.0.0.1: what
// the request looks like, which answers count, which server is chosen and the
// lines the information list gets.
#include "server_discovery.h"

#include "recording_dialog.h"
#include "waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A UDP socket on a free loopback port, standing in for one or more Servers.
// It holds the socket library for its socket (Windows).
struct FakeResponder {
    bool started = net::startup() == 0;
    net::Socket socket = net::createUdpSocket();
    int port = 0;
    FakeResponder() {
        if (socket != net::NO_SOCKET && net::bindDatagramPort(socket, 0) == 0) port = net::localPort(socket);
    }
    ~FakeResponder() {
        if (socket != net::NO_SOCKET) net::closeSocket(socket);
        if (started) net::cleanup();
    }
    FakeResponder(const FakeResponder&) = delete;
    FakeResponder& operator=(const FakeResponder&) = delete;

    // The request, once it has come: its bytes and the asker's port.
    std::string takeRequest(int* askerPort) {
        waiting::Watch watch = waiting::socketWatch(socket);
        if (waiting::waitAny(&watch, 1, 10000) != 1) return "";
        char buffer[128];
        std::uint32_t from = 0;
        long length = net::receiveDatagram(socket, buffer, sizeof buffer, &from, askerPort);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
    }
};

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.port, 0) << "error " << net::lastError();
        ASSERT_TRUE(startDiscovery(discovery, server.port, net::loopbackAddress()));
        request = server.takeRequest(&askerPort);
    }
    void TearDown() override { stopDiscovery(discovery); }

    // Sends from `from` (the server's port, or another) to the asker.
    void answer(net::Socket from, const char* datagram) {
        net::sendDatagram(from, datagram, std::strlen(datagram), net::loopbackAddress(), askerPort);
    }
    // Takes answers in until `done` holds or 10 s have passed.
    bool takeUntil(const std::function<bool()>& done, std::vector<std::uint32_t>* chosen) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            waiting::Watch watch = waiting::socketWatch(discovery.socket);
            waiting::waitAny(&watch, 1, 100);
            std::uint32_t address = 0;
            if (takeAnswers(discovery, &dialog, &address)) chosen->push_back(address);
        }
        return done();
    }
    bool takeUntil(std::size_t lines, std::vector<std::uint32_t>* chosen) {
        return takeUntil([&] { return dialog.lines(LOGIN_INFO_LIST).size() >= lines; }, chosen);
    }
    bool takeUntilLine(const std::string& first, std::vector<std::uint32_t>* chosen) {
        return takeUntil(
            [&] {
            auto lines = dialog.lines(LOGIN_INFO_LIST);
            return !lines.empty() && lines[0] == first;
            },
            chosen);
    }

    FakeResponder server;
    ServerDiscovery discovery;
    RecordingDialog dialog;
    std::string request;
    int askerPort = 0;
};

TEST_F(Discovery, AsksWithTheRequestAndListsTheServerThatAnswers) {
    EXPECT_TRUE(protocol::isDiscoveryRequest(request.data(), request.size())) << request;
    EXPECT_EQ(request.size(), static_cast<std::size_t>(DISCOVERY_REQUEST_LENGTH));
    answer(server.socket, "LANCHAT!1 waiting 2 5\n");
    std::vector<std::uint32_t> chosen;
    ASSERT_TRUE(takeUntil(1, &chosen));
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), std::vector<std::string>{"Найден сервер 127.0.0.1: ожидает 2 из 5"});
    EXPECT_TRUE(dialog.shown(LOGIN_INFO_LIST));
    EXPECT_TRUE(dialog.shown(LOGIN_INFO_LABEL));
    EXPECT_EQ(chosen, std::vector<std::uint32_t>{net::loopbackAddress()});
}

TEST_F(Discovery, OnlyAnswersFromTheChatPortCount) {
    FakeResponder stranger;
    answer(stranger.socket, "LANCHAT!1 waiting 1 3\n");   // another port: no server of ours
    answer(server.socket, "LANCHAT?1 waiting 1 3\n");     // not an answer
    answer(server.socket, "hello");
    answer(server.socket, "LANCHAT!1 running 4\n");
    // On loopback a datagram is queued by the time its send returns: one take reads them all.
    std::vector<std::uint32_t> chosen;
    ASSERT_TRUE(takeUntil(1, &chosen));
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST),
              std::vector<std::string>{"Найден сервер 127.0.0.1: чат идёт, участников: 4"});
    EXPECT_TRUE(chosen.empty()) << "a running chat takes nobody: the address control is not filled";
}

// The search line, then the server's one line: in its place, rewritten as the
// server's state changes, untouched by the answers to repeated requests.
TEST_F(Discovery, AServersLineTakesTheSearchLinesPlaceAndFollowsItsState) {
    showSearch(discovery, &dialog);
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), std::vector<std::string>{"Поиск сервера в сети…"});
    EXPECT_TRUE(dialog.shown(LOGIN_INFO_LIST));
    EXPECT_TRUE(dialog.shown(LOGIN_INFO_LABEL));

    std::vector<std::uint32_t> chosen;
    answer(server.socket, "LANCHAT!1 running 4\n");
    ASSERT_TRUE(takeUntilLine("Найден сервер 127.0.0.1: чат идёт, участников: 4", &chosen))
        << describe(dialog.lines(LOGIN_INFO_LIST));
    answer(server.socket, "LANCHAT!1 running 4\n");     // the same again: nothing changes
    answer(server.socket, "LANCHAT!1 waiting 0 0\n");   // a new chat on that machine
    ASSERT_TRUE(takeUntilLine("Найден сервер 127.0.0.1: ожидает участников", &chosen))
        << describe(dialog.lines(LOGIN_INFO_LIST));
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST).size(), 1u);
    EXPECT_EQ(dialog.lineCalls(LOGIN_INFO_LIST), 3) << "the search line, the first answer, the change";
    EXPECT_EQ(chosen, std::vector<std::uint32_t>{net::loopbackAddress()}) << "chosen once it takes participants";
}

// A Server started after the Client: the requests go on, closer at first, then
// never further apart than DISCOVERY_REPEAT_MAX_MS.
TEST_F(Discovery, AsksAgainAtGrowingIntervalsUpToTheMost) {
    std::vector<int> delays;
    for (int k = 0; k < 8; ++k) {
        delays.push_back(nextRequestDelayMs(discovery));
        ASSERT_TRUE(askAgain(discovery));
        int port = 0;
        const std::string again = server.takeRequest(&port);
        EXPECT_TRUE(protocol::isDiscoveryRequest(again.data(), again.size())) << "request " << k + 2;
        EXPECT_EQ(port, askerPort) << "from the same socket";
    }
    EXPECT_EQ(delays.front(), DISCOVERY_FIRST_REPEAT_MS);
    EXPECT_EQ(delays.back(), DISCOVERY_REPEAT_MAX_MS);
    EXPECT_TRUE(std::is_sorted(delays.begin(), delays.end()));
}

TEST(DiscoveryLines, SayWhatEachServerIsDoing) {
    // The lines, through the state each answer gives; a full count is listed but not chosen.
    struct Case {
        const char* answer;
        const char* line;
        bool chosen;
    } cases[] = {
        {"LANCHAT!1 waiting 0 0\n", "Найден сервер 127.0.0.1: ожидает участников", true},
        {"LANCHAT!1 waiting 4 5\n", "Найден сервер 127.0.0.1: ожидает 4 из 5", true},
        {"LANCHAT!1 waiting 5 5\n", "Найден сервер 127.0.0.1: ожидает 5 из 5", false},
    };
    for (const Case& c : cases) {
        FakeResponder server;
        ServerDiscovery discovery;
        ASSERT_TRUE(startDiscovery(discovery, server.port, net::loopbackAddress()));
        int askerPort = 0;
        ASSERT_FALSE(server.takeRequest(&askerPort).empty());
        net::sendDatagram(server.socket, c.answer, std::strlen(c.answer), net::loopbackAddress(), askerPort);
        RecordingDialog dialog;
        bool chosen = false;
        for (int k = 0; k < 100 && dialog.lines(LOGIN_INFO_LIST).empty(); ++k) {
            waiting::Watch watch = waiting::socketWatch(discovery.socket);
            waiting::waitAny(&watch, 1, 100);
            std::uint32_t address = 0;
            chosen = takeAnswers(discovery, &dialog, &address) || chosen;
        }
        EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), std::vector<std::string>{c.line}) << c.answer;
        EXPECT_EQ(chosen, c.chosen) << c.answer;
        stopDiscovery(discovery);
    }
}

}   // namespace
