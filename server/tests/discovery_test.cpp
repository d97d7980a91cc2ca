// End-to-end: the real Server's answers to discovery datagrams on UDP port 2500,
// from the count prompt to the chat, and what it does not answer.
#include "chat_fixture.h"
#include "discovery_responder.h"
#include "socket_calls.h"

namespace {

using Console = ServerProcess::Console;
using namespace std::chrono_literals;

const std::string REQUEST = "LANCHAT?1" + std::string(22, ' ') + "\n";

// A test socket that asks the server on 127.0.0.1.
class Asker {
public:
    Asker() : socket_(test_socket::openUdp()) {}
    ~Asker() { test_socket::close(socket_); }
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;

    // The answer to one request, or "" when none came within the limit.
    std::string ask(const std::string& request = REQUEST, std::chrono::milliseconds limit = DEADLINE) {
        send(request);
        return next(limit);
    }
    void send(const std::string& request) { test_socket::sendDatagram(socket_, request, CHAT_PORT); }
    std::string next(std::chrono::milliseconds limit) {
        char buffer[128];
        int fromPort = 0;
        long length = test_socket::receiveDatagram(socket_, buffer, sizeof buffer, limit, &fromPort);
        if (length < 0) return "";
        EXPECT_EQ(fromPort, CHAT_PORT) << "the answer comes from the chat's port";
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // Until the server answers: it may not have bound its port yet.
    std::string askUntilAnswered() {
        auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        std::string answer;
        while (answer.empty() && std::chrono::steady_clock::now() < deadline) answer = ask(REQUEST, 200ms);
        return answer;
    }

private:
    int socket_;
};

TEST(Discovery, TheServerTellsItsStateFromThePromptToTheChat) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
    Asker asker;
    EXPECT_EQ(asker.askUntilAnswered(), "LANCHAT!1 waiting 0 0\n") << "the prompt answers too";
    server.type("3\n");
    ASSERT_TRUE(server.waitFor("Waiting users!"));
    Asker second;   // an asker of its own: the first may have used its answers of this second
    EXPECT_EQ(second.ask(), "LANCHAT!1 waiting 0 3\n");
    TcpPeer amber;
    amber.send("amber");
    ASSERT_TRUE(server.waitFor("New user #1 "));
    Asker third;
    EXPECT_EQ(third.ask(), "LANCHAT!1 waiting 1 3\n");
    TcpPeer birch;
    birch.send("birch");
    ASSERT_TRUE(server.waitFor("New user #2 "));
    server.type("\n");
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n"));
    Asker fourth;
    EXPECT_EQ(fourth.ask(), "LANCHAT!1 running 2\n");
    EXPECT_TRUE(amber.receives("0 birch\n"));
}

TEST(Discovery, NoAnswerLargerThanItsRequestNorToOtherDatagramsNorTooOften) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    Asker asker;
    ASSERT_EQ(asker.askUntilAnswered(), "LANCHAT!1 waiting 0 0\n");
    Asker other;
    for (const std::string& refused :
         {std::string("LANCHAT?1"),   // shorter than the answer
          std::string("LANCHAT?2") + std::string(30, ' '), std::string(40, 'x'), REQUEST + std::string(64, ' ')}) {
        EXPECT_EQ(other.ask(refused, 300ms), "") << refused;
    }
    // A burst from one asker, sent within far less than a second: a few answers,
    // the rest dropped.
    Asker burst;
    for (int k = 0; k < 20; ++k) burst.send(REQUEST);
    int answers = 0;
    for (std::string answer = burst.next(DEADLINE); !answer.empty(); answer = burst.next(500ms)) ++answers;
    EXPECT_EQ(answers, ANSWERS_PER_ASKER);
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

}   // namespace
