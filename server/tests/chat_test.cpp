// End-to-end: the real Server with raw TCP participants on 127.0.0.1:2500.
#include "chat_fixture.h"

#include "chat_protocol.h"

#include <sys/resource.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Console = ServerProcess::Console;

// Runs the real server as a child process and checks it from both sides: the bytes raw TCP
// participants receive and the text on the console. A typical test starts a server, lets
// startChat() register participants so that clients[i] has index i, exchanges texts, and ends the
// run by Esc, end of input or too few participants. Every wait for a console line or a received
// message is also a point of order: what follows relies on the server having got that far. The
// port is fixed, so two of these tests cannot run side by side.
const std::string START_LINES = "Sockets are ready!\nSocket created!\nServer created!\nWaiting connection...\n";

// The wire counts participants from 0 and the console from 1: birch is "1:" to the others and
// "User #2" on the console. A text travels as index, colon, text and line feed, a departure as the
// index and line feed alone.
TEST(Chat, ThreeParticipantsSeeTheWireAndConsoleOfAWholeChat) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    // birch types its name and Enter, as with a plain TCP client; the rosters still say "birch".
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"amber", "birch", "cedar"}, {"amber", "birch\r\n", "cedar"}));
    TcpPeer& amber = clients[0];
    TcpPeer& birch = clients[1];
    TcpPeer& cedar = clients[2];

    // All three places are taken by now, so this connection is closed without a roster or any
    // other byte.
    TcpPeer late;
    EXPECT_TRUE(late.closedWithoutData());

    // Both receivers are awaited before the next participant sends. Texts on different connections
    // have no order among themselves, and the comparison of the whole output below needs a fixed
    // one.
    birch.send("hi");
    EXPECT_TRUE(amber.receives("1:hi\n"));
    EXPECT_TRUE(cedar.receives("1:hi\n"));
    amber.send("a:b");
    EXPECT_TRUE(birch.receives("0:a:b\n"));
    EXPECT_TRUE(cedar.receives("0:a:b\n"));
    // The participants get the bytes unchanged, while the console shows the escape byte as ^[ so
    // that the text cannot clear the operator's screen. The percent signs must come through as
    // plain text. The 12 bytes on the console count what was sent: 8 for "100%d %s" and 4 for the
    // sequence.
    cedar.send("100%d %s\x1b[2J");
    EXPECT_TRUE(amber.receives("2:100%d %s\x1b[2J\n"));
    EXPECT_TRUE(birch.receives("2:100%d %s\x1b[2J\n"));

    // A reset is reported like the orderly close of amber further down. Two participants remain
    // after it, which is enough for the chat to go on.
    cedar.reset();
    EXPECT_TRUE(amber.receives("2\n"));
    EXPECT_TRUE(birch.receives("2\n"));
    // This leaves birch alone, below the minimum of two, so the server announces the departure
    // first and then closes the last connection itself.
    amber.close();
    EXPECT_TRUE(birch.receives("0\n"));   // and nothing of its own "hi" came back before
    EXPECT_TRUE(birch.closedWithoutData());

    // The server now waits for a key; the end of its input counts as one and lets it exit.
    ASSERT_TRUE(server.waitFor("Press any key to continue . . . "));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
    // Compared only after the exit, when nothing more can be printed. Equality also catches extra
    // lines, for example one about the late connection, which leaves no trace here.
    EXPECT_EQ(server.output(),
              START_LINES +
                  "\nEnter num of clients (2 - 50)\n"
                  "\nWaiting users!\n\n"
                  "Press Enter to start with the users connected\n\n"
                  "New user #1 [" +
                  loopbackHostName() +
                  "] IP: 127.0.0.1\n"
                  "New user #2 [" +
                  loopbackHostName() +
                  "] IP: 127.0.0.1\n"
                  "New user #3 [" +
                  loopbackHostName() +
                  "] IP: 127.0.0.1\n"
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

// Follows one terminal session from the first colour to the restored modes. The colour sequences
// are part of the expected strings, so a text in the wrong colour fails as well.
TEST(Chat, TerminalShowsColoursCyrillicAndEndsOnEscButNotOnArrowKeys) {
    SKIP_ON_WINDOWS_SERVER("a POSIX terminal (windows_console_test.cpp has the Windows console)");
    ServerProcess server(Console::Terminal);
    ASSERT_TRUE(server.waitFor("\x1b[96m" + START_LINES + "\x1b[93m\nEnter num of clients (2 - 50)\n\x1b[92m"));
    std::vector<TcpPeer> clients;
    // Four bytes, one for each letter. The wire and the rosters carry them as they are, and the
    // console shows the same name in UTF-8.
    const std::string petr = "\xcf\xb8\xf2\xf0";   // "Пётр" in code page 1251
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {petr, "anna"}));
    EXPECT_TRUE(server.waitFor("\x1b[92mUser #1 nickname: Пётр\nUser #2 nickname: anna\n"));
    EXPECT_TRUE(server.waitFor("\x1b[95m\nSending nicknames...\n\n\x1b[92mText to user #1 sended!\n"));
    EXPECT_TRUE(server.waitFor("\x1b[93m\nChat started!\n\n"));

    // Six letters are six bytes in code page 1251, and that is the size the console reports, not
    // the twelve bytes the word takes in UTF-8.
    clients[0].send("\xcf\xf0\xe8\xe2\xe5\xf2");   // "Привет"
    EXPECT_TRUE(clients[1].receives("0:\xcf\xf0\xe8\xe2\xe5\xf2\n"));
    EXPECT_TRUE(
        server.waitFor("\x1b[92mUser #1 (Пётр) sended a text \"\x1b[95mПривет\x1b[92m\" (6 bytes)! "
                       "Messages for all users sended!\n"));
    // With ICANON off a key arrives without Enter, and with ECHO off it leaves no mark between the
    // chat's lines.
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), 0u) << "keys are read one by one during the chat";

    // Both sequences begin with the byte that Esc sends alone. The server has to tell them apart,
    // or an arrow key would end the chat; the two texts that follow show that it still relays.
    server.type("\x1b[A\x1bOP");   // arrow up, F1
    clients[1].send("still");
    EXPECT_TRUE(clients[0].receives("1:still\n"));
    clients[1].send("here");
    EXPECT_TRUE(clients[0].receives("1:here\n"));

    // The search starts at this offset, so only output printed after the key can match.
    std::size_t beforeEsc = server.output().size();
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("\x1b[92m\nQuit successful!\nPress any key to continue . . . ", 1, beforeEsc));
    // Falling below two participants prints an error before the quit line. An end by Esc must not,
    // although it closes both connections too.
    EXPECT_EQ(server.output().find("Num users", beforeEsc), std::string::npos) << "Esc ends the chat without a message";
    EXPECT_TRUE(clients[0].closedWithoutData());
    EXPECT_TRUE(clients[1].closedWithoutData());
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
    // The reset sequence is four characters long: the escape byte, "[", "0" and "m". It has to be
    // the very last output, or the operator's shell would go on in the server's colour.
    std::string output = server.output();
    EXPECT_EQ(output.substr(output.size() - 4), "\x1b[0m") << "the colour is reset at the end";
    // The modes belong to the terminal and outlive the process, so they are read after the exit.
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
    EXPECT_EQ(server.terminalOutputModes() & (OPOST | ONLCR), static_cast<unsigned>(OPOST | ONLCR))
        << "line feeds start a new line again";
}

// Starts a chat on a terminal and waits until the relay loop reads keys one by one.
void startChatWithKeyMode(ServerProcess& server, std::vector<TcpPeer>& clients) {
    // A failed ASSERT inside startChat() only returns from startChat(). The macro makes this
    // function stop too, instead of going on with clients that may not exist.
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    // The rosters go out before the relay starts, so they do not prove that key mode is on. A
    // relayed text does, and only then are the modes checked.
    clients[0].send("x");
    ASSERT_TRUE(clients[1].receives("0:x\n"));
    ASSERT_EQ(server.terminalLocalModes() & (ICANON | ECHO), 0u);
}

// Line editing, echo and the output's line ends are on again, and the colour was
// reset after output offset from.
::testing::AssertionResult terminalIsGivenBack(ServerProcess& server, std::size_t from) {
    // Both bits must be set. Masking first keeps the terminal's other flags out of the comparison,
    // and the message names the one that is off.
    unsigned modes = server.terminalLocalModes() & (ICANON | ECHO);
    if (modes != static_cast<unsigned>(ICANON | ECHO))
        return ::testing::AssertionFailure()
               << "expected line editing and echo; line editing " << ((modes & ICANON) ? "on" : "off") << ", echo "
               << ((modes & ECHO) ? "on" : "off");
    unsigned output = server.terminalOutputModes() & (OPOST | ONLCR);
    if (output != static_cast<unsigned>(OPOST | ONLCR))
        return ::testing::AssertionFailure()
               << "expected output processing with LF as CR LF; OPOST " << ((output & OPOST) ? "on" : "off")
               << ", ONLCR " << ((output & ONLCR) ? "on" : "off");
    // The reset is waited for rather than looked up, since it may reach the test after the modes
    // have changed. Callers pass an offset from before the event, so an earlier reset does not
    // count.
    return server.waitFor("\x1b[0m", 1, from);
}

// A mode left behind by a killed server would leave the shell without echo, so the terminal must
// be restored on the way out. The signals chosen end a process by default, a real-time one
// included.
TEST(Chat, EverySignalThatEndsTheServerGivesTheTerminalBack) {
    SKIP_ON_WINDOWS_SERVER("POSIX signals");
    struct Run {
        int signalNumber;
        bool controlling;   // the terminal is the server's controlling terminal (or only its console, as under setsid)
    };
    // Each run needs a server of its own, as the signal ends it. The second group repeats the
    // check with a terminal that is only the console, where the server cannot count on the rights
    // of a controlling terminal.
    for (Run run : {Run{SIGTERM, true}, Run{SIGUSR1, true}, Run{SIGALRM, true}, Run{SIGRTMIN + 3, true},
                    Run{SIGTERM, false}, Run{SIGINT, false}, Run{SIGUSR1, false}}) {
        int signalNumber = run.signalNumber;
        SCOPED_TRACE(std::string(strsignal(signalNumber)) + (run.controlling ? "" : ", not the controlling terminal"));
        ServerProcess server(Console::Terminal, {}, {}, {.terminalNotControlling = !run.controlling});
        std::vector<TcpPeer> clients;
        ASSERT_NO_FATAL_FAILURE(startChatWithKeyMode(server, clients));
        std::size_t before = server.outputSize();
        server.sendSignal(signalNumber);
        // The -2 tells an end by the signal from an exit status: the server must still die of the
        // signal after restoring the terminal, not turn it into an exit with 0.
        EXPECT_EQ(server.waitExit(), -2);
        EXPECT_TRUE(terminalIsGivenBack(server, before));
    }
}

// A stop is not an end: the shell needs its modes back while the server sleeps, and the server
// needs key mode again when it goes on, with its connections intact.
TEST(Chat, CtrlZGivesTheTerminalBackAndGoingOnTakesKeyModeAgain) {
    SKIP_ON_WINDOWS_SERVER("POSIX job control");
    ServerProcess server(Console::Terminal, {}, {}, {.shellJob = true});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChatWithKeyMode(server, clients));
    std::size_t beforeStop = server.outputSize();
    // Typed as a byte, not sent as a signal, so the terminal itself must turn it into the stop.
    // That works only if key mode leaves the terminal's signal keys on.
    server.type("\x1a");   // Ctrl+Z
    // The modes are meaningful only once the process has really stopped; before that the server
    // may still be restoring them.
    ASSERT_TRUE(server.waitStopped(true));
    EXPECT_TRUE(terminalIsGivenBack(server, beforeStop));

    server.sendSignal(SIGCONT);
    ASSERT_TRUE(server.waitStopped(false));
    waitUntil([&] { return (server.terminalLocalModes() & ICANON) == 0; });   // the modes have no event to wait on
    // The wait above looks at ICANON alone. This checks echo as well, and reports the failure if
    // the wait ran out.
    EXPECT_EQ(server.terminalLocalModes() & (ICANON | ECHO), 0u) << "keys are read one by one again";
    clients[1].send("back");
    EXPECT_TRUE(clients[0].receives("1:back\n"));
    std::size_t beforeEsc = server.outputSize();
    // In line mode the byte would stay in the terminal until Enter, so the quit line also proves
    // that keys are read one by one again.
    server.type("\x1b");   // a lone Esc, without Enter
    EXPECT_TRUE(server.waitFor("\nQuit successful!\n", 1, beforeEsc));
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_TRUE(terminalIsGivenBack(server, beforeEsc));
}

// One send may hold several lines, and relayed is everything they cause, joined into one string.
// An empty relayed means that nothing may go out.
struct LinesCase {
    const char* sent;      // in one send by participant 0
    const char* relayed;   // what participant 1 receives
};

TEST(Chat, EveryLineOfAReceiveGoesOutAsATextOfTheSender) {
    // A line feed ends a text, and a carriage return just before it goes too. Empty lines are
    // dropped: "a\\r\\nb\\r\\n\\r\\n\\n" holds four lines but gives two messages. A carriage
    // return inside a line stays. Each message carries the sender's index, so "1" arrives as "0:1"
    // and cannot pass for the departure of participant 1.
    const LinesCase cases[] = {
        {"hi\n1\n2:I am d", "0:hi\n0:1\n0:2:I am d\n"},   // no forged departure, no forged speaker
        {"hello\n", "0:hello\n"},
        {"a\r\nb\r\n\r\n\n", "0:a\n0:b\n"},
        {"\n", ""},
        {"cr\rinside", "0:cr\rinside\n"},
    };
    // All cases share one chat, so a stray message from one case would show up in the next
    // receive.
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    for (const LinesCase& c : cases) {
        clients[0].send(c.sent);
        // Silence cannot be waited for, so an empty expectation takes the other branch, where a
        // marker text is sent.
        if (*c.relayed) {
            EXPECT_TRUE(clients[1].receives(c.relayed)) << c.sent;
        } else {
            clients[0].send("|");   // what comes next shows that nothing came before
            EXPECT_TRUE(clients[1].receives("0:|\n")) << c.sent;
        }
    }
    EXPECT_TRUE(
        server.waitFor("\nChat started!\n\n"
                       "User #1 (a) sended a text \"hi\" (2 bytes)! Messages for all users sended!\n"
                       "User #1 (a) sended a text \"1\" (1 bytes)! Messages for all users sended!\n"
                       "User #1 (a) sended a text \"2:I am d\" (8 bytes)! Messages for all users sended!\n"));
}

// typed is the whole input of one run and goes in at once. Its last line need not end in a line
// feed, and the end of input follows it.
struct CountCase {
    std::string typed;
    const char* errors;   // every line printed after the prompt
};

TEST(Chat, BadCountsAreAskedAgainUntilTheInputEnds) {
    // A line without a number repeats the last value read: "abc" after "-3" reports -3 again, and
    // "letters" as the first line reports 0. Blank lines are passed over without an error, so the
    // second case prints two errors for four lines. A number too large for an int is an error too,
    // not a wrapped value.
    const CountCase cases[] = {
        {"1\n51\n-3\nabc\n",
         "Error! 1 < 2 or 1 > 50\nError! 51 < 2 or 51 > 50\nError! -3 < 2 or -3 > 50\nError! -3 < 2 or -3 > 50\n"},
        {"letters\n\n  \n99999999999\n", "Error! 0 < 2 or 0 > 50\nError! 0 < 2 or 0 > 50\n"},
        {"", ""},
        // A line is one line however much longer than the console's buffer it is.
        {std::string(10000, 'x') + "\n1\n", "Error! 0 < 2 or 0 > 50\nError! 1 < 2 or 1 > 50\n"},
        {std::string(100000, '7'), "Error! 0 < 2 or 0 > 50\n"},
    };
    for (const CountCase& c : cases) {
        // Keeps failure messages short. The case of 10000 letters is shown as its first 20
        // characters followed by "... (10003 bytes)", the other three bytes being "\\n1\\n".
        std::string shown = c.typed.size() <= 20
                                ? c.typed
                                : c.typed.substr(0, 20) + "... (" + std::to_string(c.typed.size()) + " bytes)";
        ServerProcess server(Console::Pipe);
        // Typed without waiting for the prompt, as the pipe holds the bytes until they are read.
        // Closing the input afterwards is what ends the asking.
        server.type(c.typed);
        server.closeInput();
        EXPECT_EQ(server.waitExit(), 0) << shown;
        EXPECT_EQ(server.output(), START_LINES + "\nEnter num of clients (2 - 50)\n" + c.errors +
                                       "\nQuit successful!\nPress any key to continue . . . \n")
            << shown;
    }
}

// A read on such an input fails at once when nothing has been typed yet. The server must not take
// that for the end of input at any of three places: the count, the chat and the closing pause.
TEST(Chat, NonBlockingConsoleInputIsWaitedFor) {
    SKIP_ON_WINDOWS_SERVER("O_NONBLOCK is a POSIX mode of a descriptor");
    ServerProcess server(Console::Pipe, {}, {}, {.nonBlockingInput = true});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));   // the count typed after the prompt
    clients[0].send("x");
    EXPECT_TRUE(clients[1].receives("0:x\n"));
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("\nQuit successful!\nPress any key to continue . . . "));
    // After 200 ms the process has to be still running, which waitExit() reports as -1. A pause
    // that mistook the empty input for a key would have exited with 0.
    EXPECT_EQ(server.waitExit(200ms), -1) << "the pause waits for a key";
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(Chat, ClientsMayConnectAndSendTheirNicknamesBeforeTheCountIsTyped) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
    TcpPeer early;   // accepted at once, waits in the hand-off
    early.send("early");
    TcpPeer queued;   // waits in the listen queue behind it
    queued.send("queued");
    // Typed last, so both connections and nicknames are there before registration begins. The
    // indexes follow the order of connecting: early gets 0 and queued gets 1.
    server.type("2\n");
    EXPECT_TRUE(early.receives("0 queued\n"));
    EXPECT_TRUE(queued.receives("1 early\n"));
    EXPECT_TRUE(server.waitFor("User #1 nickname: early\nUser #2 nickname: queued\n"));
}

TEST(Chat, LongNicknameIsCutTo49BytesAndWhatFollowsIsItsFirstText) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    // One receive of 50 bytes: 49 are kept, the 50th is dropped, the rest waits for the chat.
    std::string sent = std::string(49, 'n') + "X" + "tail";
    // Participant 0 sends 54 bytes: 49 letters, the X and "tail". The rosters are checked against
    // the first list, which holds only the 49 letters.
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {std::string(49, 'n'), "short"}, {sent, "short"}));
    EXPECT_TRUE(clients[1].receives("0:tail\n"));
}

// An orderly close before any byte counts as an empty nickname. The entry stays in the list, so
// bob keeps index 1 and his roster is "1 " followed by an empty name and its line feed.
TEST(Chat, ParticipantClosedBeforeItsNicknameHasAnEmptyEntry) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("2\n");
    TcpPeer gone;
    gone.close();
    // Awaited before bob connects, so that the closed connection surely takes index 0.
    ASSERT_TRUE(server.waitFor("New user #1"));
    TcpPeer bob;
    bob.send("bob");
    EXPECT_TRUE(bob.receives("1 \n"));
    // The departure is noticed only once the relay runs, so it comes after the roster. One
    // participant is left then, and the chat ends.
    EXPECT_TRUE(bob.receives("0\n"));
    EXPECT_TRUE(server.waitFor("User #1 nickname: \nUser #2 nickname: bob\n"));
    EXPECT_TRUE(server.waitFor("User #1 () disconnect; num of clients: 1\n"));
    EXPECT_TRUE(server.waitFor("Error! Num users < 2!\n\nQuit successful!\n"));
}

// Unlike the orderly close in the test above, a reset at this stage ends the whole run. The three
// other states a connection can be in are covered too: registered with its nickname sent, and
// waiting to be taken.
TEST(Chat, ResetDuringNicknamesEndsRegistrationAndClosesEveryConnection) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("2\n");
    TcpPeer first;
    ASSERT_TRUE(server.waitFor("New user #1"));
    TcpPeer second;
    second.send("second");
    ASSERT_TRUE(server.waitFor("New user #2"));
    TcpPeer extra;   // waits in the hand-off while the server shuts down
    extra.send("extra");
    // The first participant has sent no nickname, so the server is held up at it. Resetting only
    // after both users were announced puts the error into the nickname phase, not into the
    // connecting.
    first.reset();
    // The reset shows at the nickname's receive, and under wine from 10 on too; wine 8
    // gives that receive 0 bytes, as after an orderly end: the empty nickname is taken
    // and the reset shows at the roster's send.
    const std::string end = "Error! User #1 disconnect!\n\nQuit successful!\n";
    EXPECT_TRUE(server.waitFor(end));
    const std::string output = server.output();
    // The error follows the heading directly, which shows that no nickname was taken before it.
    const bool atReceive = output.find("Checking users!\n\n" + end) != std::string::npos;
    const bool atRosterSend = SERVER_IS_WINDOWS && output.find("User #1 nickname: \n") != std::string::npos &&
                              output.find("\nSending nicknames...\n\n" + end) != std::string::npos;
    EXPECT_TRUE(atReceive || atRosterSend) << output;
    EXPECT_TRUE(second.closedWithoutData());
    EXPECT_TRUE(extra.closedWithoutData());
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(Chat, SecondServerOnThePortReportsTheBindErrorAndFails) {
    ServerProcess first(Console::Pipe);
    // The prompt comes after the first server has its port. Without this wait the two would race
    // for it, and either could be the one that fails.
    ASSERT_TRUE(first.waitFor("Enter num of clients"));
    ServerProcess second(Console::Pipe);
    EXPECT_TRUE(second.waitFor("Sockets are ready!\nSocket created!\nStart server error #" +
                               std::to_string(ADDRESS_IN_USE) +
                               "\n"
                               "Port 2500 is already in use (is another server running?)\n"
                               "Press any key to continue . . . "));
    second.closeInput();
    // Status 1 is for a server that never started. A run that starts and then ends early, as in
    // the tests around this one, still exits with 0.
    EXPECT_EQ(second.waitExit(), 1) << "a server that could not start reports failure";
    EXPECT_EQ(second.output().find("Enter num"), std::string::npos);
    first.closeInput();
    EXPECT_EQ(first.waitExit(), 0);
}

TEST(Chat, ConnectionRefusedForLackOfDescriptorsIsAcceptedOnceOneIsFree) {
    SKIP_ON_WINDOWS_SERVER("a limit on descriptors");
    ServerProcess server(Console::Pipe);
    // At the prompt the server has opened what it needs for listening, so the count of descriptors
    // taken next is complete.
    ASSERT_TRUE(server.waitFor("Enter num"));
    // Room for what it has open now and three participants, no more.
    ASSERT_TRUE(server.limitDescriptors(server.openDescriptors() + 3));
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b", "c"}));
    TcpPeer late;   // its accept fails: no descriptor left; it waits in the listen queue
    // The departure frees exactly one descriptor. The server has to try the accept again by itself
    // then, as no new connection arrives to wake it.
    clients[2].close();
    EXPECT_TRUE(clients[0].receives("2\n"));
    EXPECT_TRUE(clients[1].receives("2\n"));
    EXPECT_TRUE(late.closedWithoutData()) << "accepted once c's descriptor was free, and turned away";
    // The failed accept and the late connection must not have disturbed the two who remain.
    clients[0].send("x");
    EXPECT_TRUE(clients[1].receives("0:x\n"));
    clients[0].close();
    EXPECT_TRUE(server.waitFor("Error! Num users < 2!\n\nQuit successful!\n"));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(Chat, RelayGoesOnWhenNoDescriptorIsLeft) {
    SKIP_ON_WINDOWS_SERVER("a limit on descriptors");
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    const std::vector<std::string> nicknames = {"a", "b", "c", "d", "e", "f"};
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, nicknames));
    // Fewer descriptors than the relay's wait watches (every participant, the
    // console, the wake-up): a wait that needs none of its own goes on, a key and a
    // departure (which arms the wait anew) included.
    ASSERT_TRUE(server.limitDescriptors(static_cast<int>(nicknames.size()) + 1));
    // A key other than Esc has to be read and ignored, which takes the wait through one more
    // round.
    server.type("k");
    clients[0].send("x");
    for (std::size_t k = 1; k < clients.size(); ++k) EXPECT_TRUE(clients[k].receives("0:x\n"));
    // The last index leaves, so the others are 0 to 4 and each gets "5\\n". The text after it
    // shows that the wait works with the smaller set.
    clients[5].close();
    for (std::size_t k = 0; k < 5; ++k) EXPECT_TRUE(clients[k].receives("5\n"));
    clients[1].send("y");
    EXPECT_TRUE(clients[0].receives("1:y\n"));
    EXPECT_EQ(server.output().find("Wait error"), std::string::npos) << server.output();
    server.type("\x1b");
    EXPECT_TRUE(server.waitFor("\nQuit successful!\nPress any key to continue . . . "));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

// Running out of descriptors is waited out, as tested above, but this error is final for
// accepting. Registration could never be completed, so the run ends rather than waiting for users
// who cannot come. Both error lines carry the same number.
TEST(Chat, AcceptThreadThatEndsDuringRegistrationEndsTheRun) {
    SKIP_ON_WINDOWS_SERVER("a seccomp filter on accept4");
    ServerProcess server(Console::Terminal, {}, {}, {.acceptError = EINVAL});
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("2\n");
    EXPECT_TRUE(server.waitFor(
        "\x1b[96m\nWaiting users!\n\nPress Enter to start with the users connected\n\n\x1b[93m\x1b[91mAccept error #" +
        std::to_string(EINVAL) + "! No more users can connect!\n\x1b[91m\nQuited! Error #" + std::to_string(EINVAL) +
        "\nPress any key to continue . . . "));
    server.type("k");
    EXPECT_EQ(server.waitExit(), 0);
}

// The two numbers decide where registration is held up: with one of two connected it waits for the
// other, and with both connected and the first silent it waits for that nickname.
struct EscCase {
    const char* phase;
    Console console;
    int connected;   // participants that connect, of two
    bool firstSendsNickname;
};

TEST(Chat, EscEndsTheRunWhileRegistrationWaits) {
    const EscCase cases[] = {
        {"for connections", Console::Terminal, 1, true},
        {"for a nickname", Console::Pipe, 2, false},
    };
    for (const EscCase& c : cases) {
        SCOPED_TRACE(c.phase);
        if (SERVER_IS_WINDOWS && c.console == Console::Terminal) continue;   // windows_console_test.cpp
        ServerProcess server(c.console);
        ASSERT_TRUE(server.waitFor("Enter num"));
        server.type("2\n");
        std::vector<TcpPeer> clients;
        for (int i = 0; i < c.connected; ++i) {
            clients.emplace_back();
            // In the second case only participant 1 sends. Its nickname is there, but the server
            // still waits for that of participant 0.
            if (i > 0 || c.firstSendsNickname) clients.back().send("nick");
            ASSERT_TRUE(server.waitFor("New user #" + std::to_string(i + 1)));
        }
        // The second "New user" line comes before the nickname phase. Waiting for its heading
        // makes sure that Esc arrives in the phase under test.
        if (c.connected == 2) {
            ASSERT_TRUE(server.waitFor("Checking users!"));
        }
        server.type("\x1b");
        EXPECT_TRUE(server.waitFor("\nQuit successful!\n"));
        // The participants see a plain end of the connection: no roster and no message, whichever
        // phase was cut short.
        for (TcpPeer& client : clients) EXPECT_TRUE(client.closedWithoutData());
        server.type("k");
        EXPECT_EQ(server.waitExit(), 0);
    }
}

// Esc at the count prompt ends the run as a failed registration does: the prompt's
// usual closing lines, exit status 0.
TEST(Chat, EscAtTheCountPromptEndsTheRun) {
    for (Console console : {Console::Pipe, Console::Terminal}) {
        SCOPED_TRACE(console == Console::Pipe ? "pipe" : "terminal");
        if (SERVER_IS_WINDOWS && console == Console::Terminal) continue;   // windows_console_test.cpp
        // Without colours the output of both consoles can be compared with the same plain strings.
        ServerProcess server(console, {}, {"NO_COLOR=1"});
        ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
        if (console == Console::Terminal) server.type("\x1b[A");   // an arrow key is no Esc
        // On the terminal Esc acts at once, while a pipe is read by lines here and needs the line
        // feed. The 4 before it is a valid count and must be dropped, or the server would go on to
        // "Waiting users!".
        server.type(console == Console::Terminal ? "4\x1b" : "4\x1b\n");
        EXPECT_TRUE(server.waitFor("Press any key to continue . . . "));
        server.type("k");
        EXPECT_EQ(server.waitExit(), 0);
        std::string output = server.output();
        // Only the terminal echoes the 4. Neither the arrow key nor Esc may leave anything in the
        // output.
        std::string expected = START_LINES + "\nEnter num of clients (2 - 50)\n" +
                               (console == Console::Terminal ? "4" : "") +
                               "\nQuit successful!\nPress any key to continue . . . \n";
        EXPECT_EQ(output, expected);
    }
}

// However Enter comes, the line ends there; on a terminal the count is edited here:
// it is echoed and Backspace takes a character back.
TEST(Chat, LineAtTheCountPromptEndsAtCrLfOrCrLf) {
    // echoed stays empty for a pipe, where nothing is echoed. On a terminal it holds the exact
    // bytes, the ones that rub out a character included.
    struct Typing {
        Console console;
        const char* keys;
        const char* echoed;   // on the terminal
    };
    // In the last case 7 is echoed, Backspace answers with back, blank, back, and then 2 is
    // echoed, so the count is 2 and not 72. The literal is split after \\x7f because a hex escape
    // takes in all hex digits that follow, and the 2 is one.
    for (Typing typing :
         {Typing{Console::Pipe, "2\r", ""}, Typing{Console::Pipe, "2\r\n", ""}, Typing{Console::Pipe, "2\n", ""},
          Typing{Console::Terminal, "2\n", "2\n"}, Typing{Console::Terminal, "2\r", "2\n"},
          Typing{Console::Terminal,
                 "7\x7f"
                 "2\r",
                 "7\b \b2\n"}}) {
        SCOPED_TRACE(visibleBytes(typing.keys));
        if (SERVER_IS_WINDOWS && typing.console == Console::Terminal) continue;   // windows_console_test.cpp
        ServerProcess server(typing.console, {}, {"NO_COLOR=1"});
        ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
        server.type(typing.keys);
        ASSERT_TRUE(server.waitFor("\nWaiting users!\n\nPress Enter to start with the users connected\n\n"));
        // After the count, Enter means starting with the users connected. If the line feed of
        // "2\\r\\n" were left over, it would count as that Enter.
        EXPECT_EQ(server.output(), START_LINES + "\nEnter num of clients (2 - 50)\n" + typing.echoed +
                                       "\nWaiting users!\n\nPress Enter to start with the users connected\n\n")
            << "the count's own line end is no Enter";
        server.type("\x1b");
        EXPECT_TRUE(server.waitFor("Press any key to continue . . . "));
        server.type("k");
        EXPECT_EQ(server.waitExit(), 0);
    }
}

TEST(Chat, FiftyParticipantsWithLongestNicknamesAndTwoDigitIndexes) {
    ServerProcess server(Console::Pipe);
    std::vector<std::string> nicknames;
    // Each name is 47 letters and a number from 10 to 59, so it has exactly the 49 bytes a
    // nickname may keep, and the number keeps repeated letters apart.
    for (int i = 0; i < MAX_CLIENTS; ++i)
        nicknames.push_back(std::string(47, static_cast<char>('a' + i % 26)) + std::to_string(10 + i));
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, nicknames));
    // The index and blank take 3 bytes and the 49 other names 50 bytes each with their line feeds:
    // 3 + 49 * 50 = 2453. This makes sure the test really sends the longest roster.
    EXPECT_EQ(rosterFor(49, nicknames).size(), 2453u);

    // A sender with a two-digit index, whose prefix is one byte longer than those in the small
    // chats.
    clients[10].send("hi");
    for (int j = 0; j < MAX_CLIENTS; ++j)
        if (j != 10) {
            EXPECT_TRUE(clients[j].receives("10:hi\n")) << "participant " << j;
        }
    server.type("\x1b");   // Esc on a pipe
    EXPECT_TRUE(server.waitFor("Messages for all users sended!\n\nQuit successful!\n"));
    for (TcpPeer& client : clients) EXPECT_TRUE(client.closedWithoutData());
}

TEST(Chat, HundredsOfLateConnectionsAreClosedWhileTheChatGoesOn) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"a", "b"}));
    // One connection at a time, each seen closed before the next. A server that kept something for
    // every one it turns away would run short along the way.
    for (int k = 0; k < 300; ++k) {
        TcpPeer late;
        late.send("late");
        ASSERT_TRUE(late.closedWithoutData()) << "late connection " << k << "; the console shows:\n" << server.output();
        // At k = 0, 50 and so on up to 250 a text checks that the relay is still served between
        // the refusals.
        if (k % 50 == 0) {
            std::string text = "still " + std::to_string(k);
            clients[0].send(text);
            ASSERT_TRUE(clients[1].receives("0:" + text + "\n"));
        }
    }
    clients[1].send("done");
    EXPECT_TRUE(clients[0].receives("1:done\n"));
    // Turned away means never registered: none of the 300 may have been announced as a user.
    EXPECT_EQ(server.output().find("New user #3"), std::string::npos);
}

}   // namespace
