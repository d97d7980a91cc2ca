// End-to-end: Enter while the Server waits for participants starts the chat with
// those who sent their nickname; the others are left out like late connections.
#include "chat_fixture.h"

namespace {

using Console = ServerProcess::Console;

// Clients connect one at a time, some without a nickname, and Enter is typed at different moments
// to see whom the server starts with. join() waits for the line built by newUserLine() before the
// next step, so arrival numbers are known. The tests then compare the output from Enter onwards,
// the rosters, and the closed connections of those left out. Arrival numbers and chat numbers
// differ once somebody is left out, while an index into peers keeps the order of arrival.
std::string newUserLine(int number) {
    return "New user #" + std::to_string(number) + " [" + loopbackHostName() + "] IP: 127.0.0.1\n";
}

// Connects one participant, sends its nickname unless it is empty, and waits until
// the server has taken it as user #number and has the nickname in its receive
// queue: an Enter typed next must find it there.
void join(ServerProcess& server, std::vector<TcpPeer>& peers, const std::string& nickname, int number) {
    peers.emplace_back();
    ASSERT_TRUE(peers.back().connected());
    if (!nickname.empty()) peers.back().send(nickname);
    ASSERT_TRUE(peers.back().delivered());
    ASSERT_TRUE(server.waitFor(newUserLine(number)));
}

TEST(EarlyStart, EnterWhileConnectionsAreAwaitedStartsWithThoseWhoSentANickname) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("4\n");
    ASSERT_TRUE(server.waitFor("\nWaiting users!\n\nPress Enter to start with the users connected\n\n"));
    std::vector<TcpPeer> peers;
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "amber", 1));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "", 2));   // connected, no nickname yet
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "birch", 3));
    // Marks the end of the output so far, so that the comparison below covers only what Enter
    // brings about.
    std::size_t beforeEnter = server.outputSize();
    server.type("\n");
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n", 1, beforeEnter));
    // The line about the client left out still uses its arrival number 2; after it the remaining
    // users close ranks, and birch, who arrived third, becomes user #2.
    EXPECT_EQ(server.output().substr(beforeEnter),
              "\nStarting with the users connected!\n\n"
              "User #2 [" +
                  loopbackHostName() +
                  "] IP: 127.0.0.1 left out: no nickname!\n"
                  "All users register!\n\n"
                  "Checking users!\n\n"
                  "User #1 nickname: amber\n"
                  "User #2 nickname: birch\n"
                  "\nSending nicknames...\n\n"
                  "Text to user #1 sended!\n"
                  "Text to user #2 sended!\n"
                  "\nChat started!\n\n");
    EXPECT_TRUE(peers[0].receives("0 birch\n")) << "a roster as if the count had been 2";
    EXPECT_TRUE(peers[2].receives("1 amber\n"));
    EXPECT_TRUE(peers[1].closedWithoutData());

    TcpPeer late;   // the fourth the count asked for comes late now
    late.send("cedar");
    EXPECT_TRUE(late.closedWithoutData());
    peers[2].send("hi");
    // The prefix is the sender's new number counted from 0: birch sits in peers[2] but speaks as
    // 1.
    EXPECT_TRUE(peers[0].receives("1:hi\n"));
    peers[0].close();
    // The bare number tells the others who left, here amber as 0. One participant remains, below
    // the minimum of two, so the chat ends.
    EXPECT_TRUE(peers[2].receives("0\n"));
    EXPECT_TRUE(server.waitFor("Error! Num users < 2!\n"));
    server.closeInput();
    EXPECT_EQ(server.waitExit(), 0);
}

TEST(EarlyStart, OneThatSentItsNicknameAndClosedBeforeEnterIsLeftOutAndNotCounted) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("4\n");
    std::vector<TcpPeer> peers;
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "amber", 1));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "birch", 2));
    peers[1].endSending();
    ASSERT_TRUE(peers[1].delivered()) << "the server must see the end before the Enter";
    peers[1].close();
    server.type("\n");
    ASSERT_TRUE(server.waitFor("Not enough users to start: 1 with a nickname, at least 2 needed!\n"))
        << "a closed connection is no user to start with";
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "cedar", 3));
    std::size_t beforeEnter = server.outputSize();
    server.type("\n");
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n", 1, beforeEnter));
    const std::string output = server.output().substr(beforeEnter);
    EXPECT_NE(output.find("User #2 [" + loopbackHostName() + "] IP: 127.0.0.1 left out: disconnected!\n"),
              std::string::npos)
        << output;
    EXPECT_TRUE(peers[0].receives("0 cedar\n")) << "no ghost in the roster";
    EXPECT_TRUE(peers[2].receives("1 amber\n"));
}

TEST(EarlyStart, EnterWithFewerThanTwoNicknamesSaysWhyAndGoesOnWaiting) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("3\n");
    std::vector<TcpPeer> peers;
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "amber", 1));
    server.type("\r\n");   // one Enter, as a Windows console gives it
    ASSERT_TRUE(server.waitFor("Not enough users to start: 1 with a nickname, at least 2 needed!\n"));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "birch", 2));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "cedar", 3));
    // The third nickname completes the count, so the chat starts without another Enter.
    ASSERT_TRUE(server.waitFor("All users register!\n\nChecking users!\n\nUser #1 nickname: amber\n"));
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n"));
    // First and last match at the same place mean a single refusal; a carriage return and line
    // feed taken as two Enters would give two. The wait above has already shown that the text is
    // there.
    EXPECT_EQ(server.output().find("Not enough"), server.output().rfind("Not enough")) << server.output();
    EXPECT_EQ(server.output().find("Starting with"), std::string::npos) << server.output();
    EXPECT_TRUE(peers[1].receives("1 amber\ncedar\n"));
}

TEST(EarlyStart, EnterWhileANicknameHoldsUpTheCollectionStartsWithTheOthers) {
    ServerProcess server(Console::Pipe);
    ASSERT_TRUE(server.waitFor("Enter num"));
    server.type("3\n");
    std::vector<TcpPeer> peers;
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "amber", 1));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "", 2));
    ASSERT_NO_FATAL_FAILURE(join(server, peers, "birch", 3));
    // All three connections are in, so the collection of nicknames has begun: amber's is printed
    // and the silent second client holds up the rest. Enter has to come at this point, not during
    // the wait for connections.
    ASSERT_TRUE(server.waitFor("All users register!\n\nChecking users!\n\nUser #1 nickname: amber\n"));
    std::size_t beforeEnter = server.outputSize();
    server.type("\n");
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n", 1, beforeEnter));
    // The registration lines and amber's nickname came before the mark, so unlike in the first
    // test they are absent here. Collection resumes with birch, who takes over number 2.
    EXPECT_EQ(server.output().substr(beforeEnter),
              "\nStarting with the users connected!\n\n"
              "User #2 [" +
                  loopbackHostName() +
                  "] IP: 127.0.0.1 left out: no nickname!\n"
                  "User #2 nickname: birch\n"
                  "\nSending nicknames...\n\n"
                  "Text to user #1 sended!\n"
                  "Text to user #2 sended!\n"
                  "\nChat started!\n\n");
    EXPECT_TRUE(peers[0].receives("0 birch\n"));
    EXPECT_TRUE(peers[2].receives("1 amber\n"));
    EXPECT_TRUE(peers[1].closedWithoutData());
}

}   // namespace
