// Server.exe on a Windows console: wine gives a program on a pseudo-terminal a real
// console, draws its attributes as ANSI colours, draws its characters in this
// terminal's UTF-8 and delivers typed keys as key events. wine's console takes no
// colour sequences (it keeps their characters in the cells), so Server.exe sets
// attributes there, as on a Windows before 10.
#include "chat_fixture.h"

#include <termios.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

using Console = ServerProcess::Console;

const std::string PETR = "\xcf\xb8\xf2\xf0";            // "Пётр" in code page 1251
const std::string HELLO = "\xcf\xf0\xe8\xe2\xe5\xf2";   // "Привет"

// wine's console takes the terminal into raw mode when the program first reads from
// it; what is typed before would be echoed and cooked by the terminal instead.
::testing::AssertionResult consoleReads(const ServerProcess& server) {
    // A terminal's mode has no event to wait on.
    if (waitUntil([&] { return (server.terminalLocalModes() & (ICANON | ECHO)) == 0; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal is still in line mode: " << server.terminalLocalModes();
}

// Count, two participants, their nicknames and rosters, typed as a console user
// types: Enter is a carriage return.
void startOnConsole(ServerProcess& server, std::vector<TcpPeer>& clients) {
    ASSERT_TRUE(
        server.waitFor("\x1b[96mSockets are ready!\nSocket created!\nServer created!\nWaiting connection...\n"));
    ASSERT_TRUE(server.waitFor("\x1b[93mEnter num of clients (2 - 50)\n"));
    ASSERT_TRUE(consoleReads(server));
    server.type("2\r");
    ASSERT_TRUE(server.waitFor("\x1b[96mWaiting users!\n"));
    const std::vector<std::string> nicknames = {PETR, "anna"};
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back();
        ASSERT_TRUE(clients.back().connected());
        clients.back().send(nicknames[i]);
        ASSERT_TRUE(server.waitFor("New user #" + std::to_string(i + 1) + " ["));
    }
    ASSERT_TRUE(server.waitFor("\x1b[92mUser #1 nickname: Пётр\nUser #2 nickname: anna\n"));
    ASSERT_TRUE(server.waitFor("\x1b[95mSending nicknames...\n"));
    ASSERT_TRUE(server.waitFor("\x1b[93mChat started!\n"));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(clients[i].receives(rosterFor(i, nicknames))) << "roster of " << i;
}

TEST(WindowsConsole, ColoursCyrillicAndEscButNotArrowKeys) {
    ServerProcess server(Console::Terminal);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startOnConsole(server, clients));

    clients[0].send(HELLO);
    EXPECT_TRUE(clients[1].receives("0:" + HELLO + "\n"));
    EXPECT_TRUE(
        server.waitFor("\x1b[92mUser #1 (Пётр) sended a text \"\x1b[95mПривет\x1b[92m\" (6 bytes)! "
                       "Messages for all users sended!\n"));
    clients[1].send("\x1b]0;owned\x07");   // a peer's control bytes are shown, never obeyed
    EXPECT_TRUE(server.waitFor("sended a text \"\x1b[95m^[]0;owned^G\x1b[92m\" (10 bytes)!"));

    server.type("\x1b[A\x1bOP");   // arrow up, F1
    clients[1].send("still");
    EXPECT_TRUE(
        clients[0].receives("1:"
                            "\x1b]0;owned\x07\n"
                            "1:still\n"));

    std::size_t beforeEsc = server.outputSize();
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("Quit successful!\nPress any key to continue . . . ", 1, beforeEsc));
    EXPECT_EQ(server.output().find("Num users", beforeEsc), std::string::npos) << "Esc ends the chat without a message";
    EXPECT_TRUE(clients[0].closedWithoutData());
    EXPECT_TRUE(clients[1].closedWithoutData());
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
}

// Where the language for non-Unicode programs is not Russian (ANSI 1252, OEM 437)
// the console has no code page with Cyrillic: the characters still show, and the
// wire keeps its bytes. A pipe, or a file, gets them in UTF-8, not as the "?" of
// the OEM code page 437.
TEST(WindowsConsole, CyrillicShowsOnAnEnglishWindows) {
    ServerProcess server(Console::Terminal, {}, {"CHAT_WINE_LOCALE=en_US.UTF-8"});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startOnConsole(server, clients));
    clients[0].send(HELLO);
    EXPECT_TRUE(clients[1].receives("0:" + HELLO + "\n"));
    EXPECT_TRUE(server.waitFor("\x1b[92mUser #1 (Пётр) sended a text \"\x1b[95mПривет\x1b[92m\" (6 bytes)!"));
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("Press any key to continue . . . "));
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);

    ServerProcess piped(Console::Pipe, {}, {"CHAT_WINE_LOCALE=en_US.UTF-8"});
    std::vector<TcpPeer> pipedClients;
    ASSERT_NO_FATAL_FAILURE(startChat(piped, pipedClients, {PETR, "anna"}));
    EXPECT_TRUE(piped.waitFor("User #1 nickname: Пётр\n"));
}

TEST(WindowsConsole, EscEndsTheRunWhileRegistrationWaitsForConnections) {
    ServerProcess server(Console::Terminal);
    ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
    ASSERT_TRUE(consoleReads(server));
    server.type("2\r");
    TcpPeer first;
    first.send("nick");
    ASSERT_TRUE(server.waitFor("New user #1"));
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("Quit successful!\nPress any key to continue . . . "));
    EXPECT_TRUE(first.closedWithoutData());
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
}

// At the count prompt the line ends at Enter however the console hands it over: a
// terminal's LF comes as Ctrl+J, its CR as the Enter key. Esc there ends the run.
TEST(WindowsConsole, CountLineEndsAtCrOrLfAndEscAtThePromptEndsTheRun) {
    for (const char* keys : {"2\n", "2\r\n", "\x1b"}) {
        SCOPED_TRACE(visibleBytes(keys));
        ServerProcess server(Console::Terminal);
        ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
        ASSERT_TRUE(consoleReads(server));
        std::size_t before = server.outputSize();
        server.type(keys);
        if (keys[0] == '2') {
            ASSERT_TRUE(server.waitFor("Waiting users!\n", 1, before));
            EXPECT_EQ(server.output().find("Error!"), std::string::npos) << server.output();
            server.type("\x1b");
        }
        EXPECT_TRUE(server.waitFor("Quit successful!\nPress any key to continue . . . ", 1, before));
        server.type("k");
        EXPECT_EQ(server.waitExit(), 0);
    }
}

// The relay waits in one blocking wait on the sockets, the console and the accept
// thread: an idle chat costs no processor time (a polling loop would use a whole
// second of it per second).
TEST(WindowsConsole, IdleChatCostsNoProcessorTime) {
    ServerProcess server(Console::Terminal);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startOnConsole(server, clients));
    clients[0].send("x");
    ASSERT_TRUE(clients[1].receives("0:x\n"));   // the relay loop runs

    auto before = server.processorTime();
    ASSERT_GE(before.count(), 0);
    std::this_thread::sleep_for(2s);   // the idle time being measured, not a wait for readiness
    auto used = server.processorTime() - before;
    EXPECT_LT(used, 100ms) << "Server.exe used " << used.count() / 1000000 << " ms of 2 s idle";

    clients[1].send("y");
    EXPECT_TRUE(clients[0].receives("1:y\n"));
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("Press any key to continue . . . "));
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
}

}   // namespace
