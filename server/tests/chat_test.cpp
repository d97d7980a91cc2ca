// End-to-end: the real Server with raw TCP participants on 127.0.0.1:2500.
#include "chat_fixture.h"

#include "chat_protocol.h"

#include <sys/resource.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <atomic>
#include <thread>

namespace {

using Console = ServerProcess::Console;

const std::string START_LINES = "Sockets are ready!\nSocket created!\nServer created!\nWaiting connection...\n";

TEST(Chat, ThreeParticipantsSeeTheWireAndConsoleOfAWholeChat) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpClient> clients;
    // birch types its name and Enter, as with a plain TCP client; the rosters still say "birch".
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"amber", "birch", "cedar"}, {"amber", "birch\r\n", "cedar"}));
    TcpClient& amber = clients[0];
    TcpClient& birch = clients[1];
    TcpClient& cedar = clients[2];

    TcpClient late;
    EXPECT_TRUE(late.closedWithoutData());

    birch.send("hi");
    EXPECT_TRUE(amber.receives("\x31\x3a\x68\x69\x0a"));
    EXPECT_TRUE(cedar.receives("1:hi\n"));
    amber.send("a:b");
    EXPECT_TRUE(birch.receives("0:a:b\n"));
    EXPECT_TRUE(cedar.receives("0:a:b\n"));
    cedar.send("100%d %s\x1b[2J");
    EXPECT_TRUE(amber.receives("2:100%d %s\x1b[2J\n"));
    EXPECT_TRUE(birch.receives("2:100%d %s\x1b[2J\n"));

    cedar.reset();
    EXPECT_TRUE(amber.receives("2\n"));
    EXPECT_TRUE(birch.receives("2\n"));
    amber.close();
    EXPECT_TRUE(birch.receives("0\n"));   // and nothing of its own "hi" came back before
    EXPECT_TRUE(birch.closedWithoutData());

    ASSERT_TRUE(server.waitFor("Press any key to continue . . . "));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_EQ(server.output(),
              START_LINES +
              "\nEnter num of clients (2 - 50)\n"
              "\nWaiting users!\n\n"
              "New user #1 [" + loopbackHostName() + "] IP: 127.0.0.1\n"
              "New user #2 [" + loopbackHostName() + "] IP: 127.0.0.1\n"
              "New user #3 [" + loopbackHostName() + "] IP: 127.0.0.1\n"
              "All users register!\n\n"
              "Checking users!\n\n"
              "User #1 nickname: amber\n"
              "User #2 nickname: birch\n"
              "User #3 nickname: cedar\n"
              "\nSending nicknames...\n\n"
              "Text to user #1 sended!\n"
              "Text to user #2 sended!\n"
              "Text to user #3 sended!\n"
              "\nChat started!\n\n"
              "User #2 (birch) sended a text \"hi\" (2 bytes)! Messages for all users sended!\n"
              "User #1 (amber) sended a text \"a:b\" (3 bytes)! Messages for all users sended!\n"
              "User #3 (cedar) sended a text \"100%d %s^[[2J\" (12 bytes)! Messages for all users sended!\n"
              "User #3 (cedar) disconnect; num of clients: 2\n"
              "Quit message sended!\n\n"
              "User #1 (amber) disconnect; num of clients: 1\n"
              "Quit message sended!\n\n"
              "Error! Num users < 2!\n"
              "\nQuit successful!\n"
              "Press any key to continue . . . \n");
}

TEST(Chat, TerminalShowsColoursCyrillicAndEndsOnEscButNotOnArrowKeys) {
    SKIP_ON_WINDOWS_SERVER("a POSIX terminal (windows_console_test.cpp has the Windows console)");
    ServerProcess server(Console::Terminal);
    ASSERT_TRUE(server.waitFor("\x1b[96m" + START_LINES + "\x1b[93m\nEnter num of clients (2 - 50)\n\x1b[92m"));
    std::vector<TcpClient> clients;
    const std::string petr = "\xcf\xb8\xf2\xf0";   // "Пётр" in code page 1251
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {petr, "anna"}));
    EXPECT_TRUE(server.waitFor("\x1b[92mUser #1 nickname: Пётр\nUser #2 nickname: anna\n"));
    EXPECT_TRUE(server.waitFor("\x1b[95m\nSending nicknames...\n\n\x1b[92mText to user #1 sended!\n"));
    EXPECT_TRUE(server.waitFor("\x1b[93m\nChat started!\n\n"));

    clients[0].send("\xcf\xf0\xe8\xe2\xe5\xf2");   // "Привет"
    EXPECT_TRUE(clients[1].receives("0:\xcf\xf0\xe8\xe2\xe5\xf2\n"));
    EXPECT_TRUE(server.waitFor("\x1b[92mUser #1 (Пётр) sended a text \"\x1b[95mПривет\x1b[92m\" (6 bytes)! "
                               "Messages for all users sended!\n"));
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), 0u) << "keys are read one by one during the chat";

    server.type("\x1b[A\x1bOP");   // arrow up, F1
    clients[1].send("still");
    EXPECT_TRUE(clients[0].receives("1:still\n"));
    clients[1].send("here");
    EXPECT_TRUE(clients[0].receives("1:here\n"));

    std::size_t beforeEsc = server.output().size();
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("\x1b[92m\nQuit successful!\nPress any key to continue . . . ", 1, beforeEsc));
    EXPECT_EQ(server.output().find("Num users", beforeEsc), std::string::npos) << "Esc ends the chat without a message";
    EXPECT_TRUE(clients[0].closedWithoutData());
    EXPECT_TRUE(clients[1].closedWithoutData());
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
    std::string output = server.output();
    EXPECT_EQ(output.substr(output.size() - 4), "\x1b[0m") << "the colour is reset at the end";
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
}

TEST(Chat, TerminationSignalRestoresTheTerminal) {
    SKIP_ON_WINDOWS_SERVER("POSIX signals");
    ServerProcess server(Console::Terminal);
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    clients[0].send("x");
    ASSERT_TRUE(clients[1].receives("0:x\n"));   // the relay loop runs, with keys read one by one
    ASSERT_EQ(server.terminalLocalModes() & ICANON, 0u);
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitExit(), -2);
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
    std::string output = server.output();
    EXPECT_EQ(output.substr(output.size() - 4), "\x1b[0m");
}

struct CountCase {
    const char* typed;
    const char* errors;   // every line printed after the prompt
};

TEST(Chat, BadCountsAreAskedAgainUntilTheInputEnds) {
    const CountCase cases[] = {
        {"1\n51\n-3\nabc\n",
         "Error! 1 < 2 or 1 > 50\nError! 51 < 2 or 51 > 50\nError! -3 < 2 or -3 > 50\nError! -3 < 2 or -3 > 50\n"},
        {"letters\n\n  \n99999999999\n", "Error! 0 < 2 or 0 > 50\nError! 0 < 2 or 0 > 50\n"},
        {"", ""},
    };
    for (const CountCase& c : cases) {
        ServerProcess server(Console::Pipe);
        server.type(c.typed);
        server.closeInput();
        EXPECT_EQ(server.waitExit(), 0) << c.typed;
        EXPECT_EQ(server.output(), START_LINES + "\nEnter num of clients (2 - 50)\n" + c.errors +
                                       "\nQuit successful!\nPress any key to continue . . . \n")
            << c.typed;
    }
}

TEST(Chat, ClientsMayConnectAndSendTheirNicknamesBeforeTheCountIsTyped) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
    TcpClient early;   // accepted at once, waits in the hand-off
    early.send("early");
    TcpClient queued;  // waits in the listen queue behind it
    queued.send("queued");
    server.type("2\n");
    EXPECT_TRUE(early.receives("0 queued\n"));
    EXPECT_TRUE(queued.receives("1 early\n"));
    EXPECT_TRUE(server.waitFor("User #1 nickname: early\nUser #2 nickname: queued\n"));
}

TEST(Chat, LongNicknameIsCutTo49BytesAndWhatFollowsIsItsFirstText) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpClient> clients;
    // One receive of 50 bytes: 49 are kept, the 50th is dropped, the rest waits for the chat.
    std::string sent = std::string(49, 'n') + "X" + "tail";
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {std::string(49, 'n'), "short"}, {sent, "short"}));
    EXPECT_TRUE(clients[1].receives("0:tail\n"));
}

TEST(Chat, ParticipantClosedBeforeItsNicknameHasAnEmptyEntry) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("2\n");
    TcpClient gone;
    gone.close();
    ASSERT_TRUE(server.waitFor("New user #1"));
    TcpClient bob;
    bob.send("bob");
    EXPECT_TRUE(bob.receives("1 \n"));
    EXPECT_TRUE(bob.receives("0\n"));
    EXPECT_TRUE(server.waitFor("User #1 nickname: \nUser #2 nickname: bob\n"));
    EXPECT_TRUE(server.waitFor("User #1 () disconnect; num of clients: 1\n"));
    EXPECT_TRUE(server.waitFor("Error! Num users < 2!\n\nQuit successful!\n"));
}

TEST(Chat, ResetDuringNicknamesEndsRegistrationAndClosesEveryConnection) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("2\n");
    TcpClient first;
    ASSERT_TRUE(server.waitFor("New user #1"));
    TcpClient second;
    second.send("second");
    ASSERT_TRUE(server.waitFor("New user #2"));
    TcpClient extra;   // waits in the hand-off while the server shuts down
    extra.send("extra");
    first.reset();
    if (SERVER_IS_WINDOWS) {
        // wine gives a receive after a reset 0 bytes, as after an orderly end: the
        // empty nickname is taken and the reset shows at the roster's send.
        EXPECT_TRUE(server.waitFor("User #1 nickname: \n"));
        EXPECT_TRUE(server.waitFor("\nSending nicknames...\n\nError! User #1 disconnect!\n\nQuit successful!\n"));
    } else {
        EXPECT_TRUE(server.waitFor("Checking users!\n\nError! User #1 disconnect!\n\nQuit successful!\n"));
    }
    EXPECT_TRUE(second.closedWithoutData());
    EXPECT_TRUE(extra.closedWithoutData());
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(Chat, SecondServerOnThePortReportsTheBindError) {
    ServerProcess first(Console::Pipe);
    ASSERT_TRUE(first.waitFor("Enter num of clients"));
    ServerProcess second(Console::Pipe);
    EXPECT_TRUE(second.waitFor("Sockets are ready!\nSocket created!\nStart server error #" +
                               std::to_string(ADDRESS_IN_USE) + "\nPress any key to continue . . . "));
    second.closeInput();
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_EQ(second.output().find("Enter num"), std::string::npos);
    first.closeInput();
    EXPECT_EQ(first.waitExit(), 0);
}

TEST(Chat, AcceptErrorDuringTheChatIsTheFinalStatus) {
    SKIP_ON_WINDOWS_SERVER("a limit on descriptors");
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    // Room for what it has open now and two participants, no more.
    ASSERT_TRUE(server.limitDescriptors(server.openDescriptors() + 2));
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    TcpClient refused;   // its accept fails: no descriptor left
    clients[0].send("x");
    EXPECT_TRUE(clients[1].receives("0:x\n"));
    clients[0].close();
    EXPECT_TRUE(server.waitFor("Error! Num users < 2!\n\nQuited! Error #" + std::to_string(EMFILE) + "\n"));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(Chat, FiftyParticipantsWithLongestNicknamesAndTwoDigitIndexes) {
    ServerProcess server(Console::Pipe);
    std::vector<std::string> nicknames;
    for (int i = 0; i < MAX_CLIENTS; ++i)
        nicknames.push_back(std::string(47, static_cast<char>('a' + i % 26)) + std::to_string(10 + i));
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, nicknames));
    EXPECT_EQ(rosterFor(49, nicknames).size(), 2453u);

    clients[10].send("hi");
    for (int j = 0; j < MAX_CLIENTS; ++j)
        if (j != 10) {
            EXPECT_TRUE(clients[j].receives("\x31\x30\x3a" "hi\n")) << "participant " << j;
        }
    server.type("\x1b");   // Esc on a pipe
    EXPECT_TRUE(server.waitFor("Messages for all users sended!\n\nQuit successful!\n"));
    for (TcpClient& client : clients) EXPECT_TRUE(client.closedWithoutData());
}

TEST(Chat, HundredsOfLateConnectionsAreClosedWhileTheChatGoesOn) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    for (int k = 0; k < 300; ++k) {
        TcpClient late;
        late.send("late");
        ASSERT_TRUE(late.closedWithoutData()) << "late connection " << k;
        if (k % 50 == 0) {
            std::string text = "still " + std::to_string(k);
            clients[0].send(text);
            ASSERT_TRUE(clients[1].receives("0:" + text + "\n"));
        }
    }
    clients[1].send("done");
    EXPECT_TRUE(clients[0].receives("1:done\n"));
    EXPECT_EQ(server.output().find("New user #3"), std::string::npos);
}

// Participant 2 never reads (tiny receive window); 0 sends, 1 reads. Returns them started.
void startWithSilentParticipant(ServerProcess& server, std::vector<TcpClient>& clients) {
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("3\n");
    const char* names[] = {"talker", "reader", "silent"};
    for (int i = 0; i < 3; ++i) {
        if (i == 2)
            clients.emplace_back(2500, 4096);
        else
            clients.emplace_back();
        clients.back().send(names[i]);
        ASSERT_TRUE(server.waitFor("New user #" + std::to_string(i + 1)));
    }
    ASSERT_TRUE(server.waitFor("Chat started!"));
    for (int i = 0; i < 2; ++i) clients[i].take(rosterFor(i, {"talker", "reader", "silent"}).size());
}

TEST(Chat, ParticipantThatStopsReadingDoesNotStallTheOthers) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startWithSilentParticipant(server, clients));
    // About 190 KiB: more than the silent one's socket holds, less than its queue's limit.
    std::string everything;
    for (int k = 0; k < 2000; ++k) {
        std::string text = "line " + std::to_string(k) + std::string(80, '.');
        clients[0].send(text);
        ASSERT_TRUE(clients[1].receives("0:" + text + "\n")) << "text " << k;
        everything += "0:" + text + "\n";
    }
    EXPECT_EQ(server.output().find("disconnect"), std::string::npos);
    EXPECT_TRUE(clients[2].receives(rosterFor(2, {"talker", "reader", "silent"}) + everything))
        << "once it reads, it gets every line in order";
}

TEST(Chat, FloodFillsASilentParticipantsQueueAndItLeaves) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpClient> clients;
    ASSERT_NO_FATAL_FAILURE(startWithSilentParticipant(server, clients));

    // The reader takes everything as it comes, until it holds every flooded byte.
    std::atomic<std::size_t> sentBytes{0};
    std::atomic<bool> floodDone{false};
    std::string readerStream;
    std::size_t readerFlood = 0;
    std::thread reader([&] {
        while (!floodDone.load() || readerFlood < sentBytes.load()) {
            std::string piece = clients[1].takeSome();
            if (piece.empty()) return;
            for (char c : piece) readerFlood += c == 'x';
            readerStream += piece;
        }
    });
    const std::string text(98, 'x');
    const std::string departure = "User #3 (silent) disconnect; num of clients: 2\nQuit message sended!\n";
    std::size_t looked = 0;
    for (int k = 0; k < 2000 && !server.waitFor(departure, 1, looked, 0ms); ++k) {
        std::size_t size = server.outputSize();
        looked = size > departure.size() ? size - departure.size() : 0;
        for (int burst = 0; burst < 100; ++burst) clients[0].send(text);
        sentBytes += 100 * text.size();
    }
    floodDone = true;
    EXPECT_TRUE(server.waitFor(departure));
    reader.join();

    // The reader got every flooded byte, in lines "0:x...x", and one notice of the silent one's departure.
    EXPECT_EQ(readerFlood, sentBytes.load());
    int notices = 0;
    std::size_t start = 0;
    for (std::size_t end = readerStream.find('\n'); end != std::string::npos; end = readerStream.find('\n', start)) {
        std::string line = readerStream.substr(start, end - start);
        start = end + 1;
        if (line == "2") {
            ++notices;
            continue;
        }
        ASSERT_TRUE(line.size() > 2 && line.compare(0, 2, "0:") == 0 && line.find_first_not_of('x', 2) == std::string::npos)
            << line;
    }
    EXPECT_EQ(start, readerStream.size()) << "the stream ends with a whole line";
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(clients[0].receives("2\n"));
    clients[1].send("still here");
    EXPECT_TRUE(clients[0].receives("1:still here\n"));
}

}  // namespace
