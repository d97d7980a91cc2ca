// A chat between Server.exe under wine and participants on Linux sockets: the wire
// carries code page 1251 unchanged both ways, a pipe gets the console lines in UTF-8
// (not in the OEM code page 866 of a Russian Windows), departures reach everyone and
// the chat ends when one participant is left.
#include "chat_fixture.h"

#include "codepage.h"

namespace {

using Console = ServerProcess::Console;

// What Server.exe prints into a pipe for wire bytes: their UTF-8 form.
std::string shown(const std::string& wire) {
    static const codepage::WireDecoder decoder("UTF-8", codepage::Controls::CaretNotation);
    char text[512];
    decoder.decode(wire.data(), wire.size(), text, sizeof text);
    return text;
}

TEST(WindowsInterop, CyrillicChatWithDeparturesAndTheEnd) {
    const std::string petr = "\xcf\xb8\xf2\xf0";                                      // Пётр
    const std::string anna = "\xc0\xed\xed\xe0";                                      // Анна
    const std::string oleg = "\xce\xeb\xe5\xe3";                                      // Олег
    const std::string greeting = "\xcf\xf0\xe8\xe2\xe5\xf2 \xe2\xf1\xe5\xec! 100%";   // Привет всем! 100%
    const std::string answer = "\xdf \xe7\xe4\xe5\xf1\xfc";                           // Я здесь
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {petr, anna, oleg}));
    EXPECT_TRUE(server.waitFor("User #1 nickname: " + shown(petr) + "\nUser #2 nickname: " + shown(anna) +
                               "\nUser #3 nickname: " + shown(oleg) + "\n"));

    clients[1].send(greeting);
    EXPECT_TRUE(clients[0].receives("1:" + greeting + "\n"));
    EXPECT_TRUE(clients[2].receives("1:" + greeting + "\n"));
    clients[2].send(answer);
    EXPECT_TRUE(clients[0].receives("2:" + answer + "\n"));
    EXPECT_TRUE(clients[1].receives("2:" + answer + "\n"));
    EXPECT_TRUE(server.waitFor("User #2 (" + shown(anna) + ") sended a text \"" + shown(greeting) + "\" (" +
                               std::to_string(greeting.size()) + " bytes)! Messages for all users sended!\n"));

    clients[2].reset();
    EXPECT_TRUE(clients[0].receives("2\n"));
    EXPECT_TRUE(clients[1].receives("2\n"));
    EXPECT_TRUE(server.waitFor("User #3 (" + shown(oleg) + ") disconnect; num of clients: 2\nQuit message sended!\n"));
    clients[0].close();
    EXPECT_TRUE(clients[1].receives("0\n"));
    EXPECT_TRUE(clients[1].closedWithoutData()) << "the chat ends with one participant left";
    EXPECT_TRUE(server.waitFor("User #1 (" + shown(petr) +
                               ") disconnect; num of clients: 1\nQuit message sended!\n\n"
                               "Error! Num users < 2!\n\nQuit successful!\nPress any key to continue . . . "));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

// Late connections in bursts of three, each burst turned away before the next comes,
// so that a connection the accept thread missed would wait for a next one that never
// comes. Under wine a connection that comes as the previous accept returns can go
// unannounced: without the accept thread's recheck about one run in four had a
// connection of its first burst left open here.
TEST(WindowsInterop, EveryLateConnectionOfABurstIsTurnedAway) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"anna", "petr"}));
    constexpr int BURSTS = 1000;
    for (int burst = 0; burst < BURSTS; ++burst) {
        TcpPeer late[3];
        for (TcpPeer& peer : late) ASSERT_TRUE(peer.connected()) << "burst " << burst;
        for (TcpPeer& peer : late) ASSERT_TRUE(peer.closedWithoutData()) << "burst " << burst;
    }
    clients[0].send("still here");
    EXPECT_TRUE(clients[1].receives("0:still here\n"));
}

}   // namespace
