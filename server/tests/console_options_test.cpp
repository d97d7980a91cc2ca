// End-to-end: what the command line and the environment change in the real
// Server: help and the version before anything listens, usage errors, a count that
// skips the prompt, colours turned off, and Cyrillic under the C locale.
#include "chat_fixture.h"

namespace {

using Console = ServerProcess::Console;

// Each test starts a server process with its own arguments, and where needed its own environment,
// then judges it by its output and exit status. Runs that should end at once are only waited for;
// runs given a count go through joinWithoutPrompt, which brings the clients in before the test
// looks at rosters or nicknames. START_LINES is the text expected ahead of the waiting message
// when no prompt is shown.
const std::string START_LINES = "Sockets are ready!\nSocket created!\nServer created!\nWaiting connection...\n";

// Connects the participants one after the other to a server that was given their count.
void joinWithoutPrompt(ServerProcess& server, std::vector<TcpPeer>& clients,
                       const std::vector<std::string>& nicknames) {
    // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(server.waitFor("\nWaiting users!\n\n"));
    for (std::size_t i = 0; i < nicknames.size(); ++i) {
        clients.emplace_back();
        ASSERT_TRUE(clients.back().connected());
        clients.back().send(nicknames[i]);
        // Waiting for each arrival before the next connection fixes the numbering: clients[0] is
        // user #1, clients[1] is user #2.
        ASSERT_TRUE(server.waitFor("New user #" + std::to_string(i + 1) + " ["));
    }
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n"));
}

TEST(ConsoleOptions, HelpAndVersionEndTheRunBeforeTheSocketOpens) {
    for (const char* option : {"--help", "-h", "--version"}) {
        ServerProcess server(Console::Pipe, {option});
        EXPECT_EQ(server.waitExit(), 0) << option;
        std::string output = server.output();
        // Index 2 is 'v' only for "--version". For "-h" it is the terminating null, still inside
        // the string, so the usage text is expected.
        EXPECT_NE(output.find(option[2] == 'v' ? CHAT_VERSION : "Usage: "), std::string::npos) << option << ":\n"
                                                                                               << output;
        EXPECT_EQ(output.find("Sockets are ready!"), std::string::npos) << option << ":\n" << output;
    }
}

TEST(ConsoleOptions, UsageErrorsExitWithStatusTwoBeforeTheSocketOpens) {
    for (const char* argument : {"--bogus", "1", "many"}) {
        ServerProcess server(Console::Pipe, {argument});
        EXPECT_EQ(server.waitExit(), 2) << argument;
        EXPECT_EQ(server.output(), "") << argument << ": the error line goes to standard error";
    }
}

TEST(ConsoleOptions, CountOnTheCommandLineSkipsThePrompt) {
    ServerProcess server(Console::Pipe, {"2"});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(joinWithoutPrompt(server, clients, {"amber", "birch"}));
    // A roster opens with the receiver's own number, counted from 0, followed by the other
    // nicknames: amber is 0 and reads birch.
    EXPECT_TRUE(clients[0].receives("0 birch\n"));
    EXPECT_TRUE(clients[1].receives("1 amber\n"));
    // One of two participants leaving ends the chat, which brings the server to its closing key
    // prompt; closing its input then lets it exit.
    clients[0].close();
    ASSERT_TRUE(server.waitFor("Press any key to continue . . . "));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
    std::string output = server.output();
    EXPECT_EQ(output.rfind(START_LINES + "\nWaiting users!\n\n", 0), 0u) << output;
    EXPECT_EQ(output.find("Enter num"), std::string::npos) << output;
}

struct ColourCase {
    const char* name;
    std::vector<std::string> environment;
    bool colours;
};

TEST(ConsoleOptions, NoColorAndDumbTerminalTurnTheColoursOff) {
    // An empty NO_COLOR must leave the colours on; only a value such as 1 turns them off.
    const ColourCase cases[] = {
        {"plain terminal", {"NO_COLOR", "TERM=xterm"}, true},
        {"empty NO_COLOR", {"NO_COLOR=", "TERM=xterm"}, true},
        {"NO_COLOR", {"NO_COLOR=1", "TERM=xterm"}, false},
        {"TERM=dumb", {"NO_COLOR", "TERM=dumb"}, false},
    };
    for (const ColourCase& c : cases) {
        ServerProcess server(Console::Terminal, {}, c.environment);
        ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n")) << c.name;
        std::string output = server.output();
        // Escape and an opening bracket begin a terminal control sequence. Comparing its presence
        // with the expected flag checks both directions, colours missing as well as colours left
        // on.
        EXPECT_EQ(output.find("\x1b[") != std::string::npos, c.colours) << c.name << ":\n" << output;
    }
}

TEST(ConsoleOptions, CLocaleStillShowsCyrillicNicknames) {
    ServerProcess server(Console::Pipe, {"2"}, {"LC_ALL=C", "LANG", "LC_CTYPE"});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(
        joinWithoutPrompt(server, clients, {"\xcf\xb8\xf2\xf0", "anna"}));   // "Пётр" in code page 1251
    // The nickname arrives as four bytes, one per letter in code page 1251, and must be printed as
    // UTF-8, where each of these letters takes two.
    EXPECT_TRUE(server.waitFor("User #1 nickname: Пётр\nUser #2 nickname: anna\n")) << server.output();
}

}   // namespace
