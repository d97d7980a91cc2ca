// Chat traffic: what each received chunk shows, and sending, over a real loopback
// connection to a scripted server.
#include "client_state.h"
#include "fake_server.h"
#include "login.h"
#include "named_case.h"
#include "recording_dialog.h"
#include "seated_chat.h"
#include "test_platform.h"
#include "traffic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The expected texts repeat literals of traffic.cpp as UTF-8, so a change of wording there has to
// be made here too. A failed send ends the chat with a different sentence, which is why the last
// one serves the receive path only.
const char* const BAD_LINE = "Ошибка! Не удается обработать полученное сообщение!";
const char* const ALONE = "В чате осталсь только вы. Для окончания работы закройте это окно!";
const char* const BROKEN_ON_RECEIVE = "Сервер разорвал соединение! Для окончания закройте окно!";

// Three participants, this client is birch (index 1).
class ChatTest : public ::testing::Test {
protected:
    // The base fixture opens no connection. Its tests hand bytes straight to dispatchChunk or
    // takeReceivedBytes, so they control exactly where a chunk is cut.
    void SetUp() override { seatThreeInAChat(state); }
    void TearDown() override { closeClientSocket(state); }

    Lines chat() const { return dialog.lines(CHAT_LIST); }

    ClientState state;
    RecordingDialog dialog;
};

// The first initializer of a case goes to the NamedCase base, then chunk and lines follow in this
// order.
struct ChunkCase : NamedCase {
    std::string chunk;
    Lines lines;
};

class DispatchTest : public ChatTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(DispatchTest, ShowsOneLinePerMessage) {
    dispatchChunk(state, &dialog, GetParam().chunk.c_str());
    EXPECT_EQ(chat(), GetParam().lines) << describe(chat());
}

// Only the first colon separates index from text, so "2:a:b" keeps "a:b". An unreadable line ends
// the loop in dispatchChunk, which is why "0:b" after "50:x" never shows. Index 10 passes the scan
// but has no nickname to show, leaving ": x". A missing last line feed is no obstacle here,
// because holding back unfinished lines is the work of takeReceivedBytes, not of dispatchChunk.
INSTANTIATE_TEST_SUITE_P(
    Chunks, DispatchTest,
    ::testing::Values(
        ChunkCase{"ChatLine", "0:hi\n", {"amber: hi"}},
        ChunkCase{"TwoLinesInOneChunk", "0:hi\n2:ho\n", {"amber: hi", "cedar: ho"}},
        ChunkCase{"ColonsStayInTheText", "2:a:b\n", {"cedar: a:b"}}, ChunkCase{"EmptyText", "0:\n", {"amber: "}},
        ChunkCase{"TwoDigitIndex", "10:x\n", {": x"}},
        ChunkCase{"LastLineWithoutLineFeed", "0:a\n2:b", {"amber: a", "cedar: b"}},
        ChunkCase{"InvalidLineDropsTheRest", "0:a\nxyz\n0:b\n", {"amber: a", BAD_LINE}},
        ChunkCase{"IndexAboveTheTable", "50:x\n0:b\n", {BAD_LINE}}, ChunkCase{"NegativeIndex", "-1:x\n", {BAD_LINE}},
        ChunkCase{"EmptyChunk", "", {"Ошибка! Получено пустое сообщение!"}},
        ChunkCase{"CyrillicTextShownAsCyrillic", "0:\xcf\xf0\xe8\xe2\xe5\xf2\n", {"amber: Привет"}},
        ChunkCase{"PercentIsAnOrdinaryByte", "0:%s%d%n\n", {"amber: %s%d%n"}},
        ChunkCase{"LongTextIsCutTo99Bytes", "0:" + std::string(150, 'x') + "\n", {"amber: " + std::string(99, 'x')}}),
    caseName);

// A bare index is a departure. "2" lowers userCount from 3 to 2 and is shown as №3, since the list
// counts from one. The nickname is emptied before the next line is read, so "2:ghost" appears
// without a name.
TEST_F(ChatTest, LeaveNoticesCountDownToTheAloneCase) {
    dispatchChunk(state, &dialog, "2\n0:still here\n2:ghost\n");
    EXPECT_EQ(chat(), (Lines{"Пользователь №3 (cedar) разорвал соединение! Осталось пользователей - 2",
                             "amber: still here", ": ghost"}))
        << describe(chat());
    EXPECT_EQ(state.userCount, 2);
    EXPECT_EQ(state.nicknames[2][0], '\0');
    EXPECT_FALSE(state.closed);
    EXPECT_TRUE(dialog.titles().empty());

    dispatchChunk(state, &dialog, "0\n");
    // Three lines came from the first chunk. The second adds the departure and, because userCount
    // has now reached 1, the notice that the user is alone.
    EXPECT_EQ(chat().size(), 5u) << describe(chat());
    EXPECT_EQ(chat()[3], "Пользователь №1 (amber) разорвал соединение! Осталось пользователей - 1");
    EXPECT_EQ(chat()[4], ALONE);
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(dialog.titles(), Lines{"Чат (birch) - закрытие чата"});
}

// A dialog that sets lines apart learns what each one is: whose text, where the
// nickname ends (in UTF-8 bytes), or a notice.
TEST_F(ChatTest, EveryChatListLineSaysWhatItIs) {
    std::strcpy(state.nicknames[2], "\xea\xe5\xe4\xf0");   // "кедр": 8 bytes in UTF-8
    // One chunk gives a participant's text, a departure and an unreadable line. The own text and
    // its send error follow, which makes the five lines checked below.
    dispatchChunk(state, &dialog, "2:a\n0\nxyz\n");
    // Without a socket the echo is shown all the same, and then the send's error.
    sendChatText(state, "mine", &dialog);

    Lines shown = chat();
    ASSERT_EQ(shown.size(), 5u) << describe(shown);
    // The fifth line is left out of the comparison because it carries the system's error number.
    // Its role is still checked below, as parts[4].
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 4),
              (Lines{"кедр: a", "Пользователь №1 (amber) разорвал соединение! Осталось пользователей - 2", BAD_LINE,
                     "birch: mine"}))
        << describe(shown);
    auto parts = dialog.chatLineParts();
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].role, ChatLineRole::Participant);
    EXPECT_EQ(parts[0].participant, 2);
    EXPECT_EQ(parts[0].nicknameLength, 8u);
    for (int notice : {1, 2, 4}) EXPECT_EQ(parts[notice].role, ChatLineRole::Notice) << notice;
    EXPECT_EQ(parts[3].role, ChatLineRole::Own);
    EXPECT_EQ(parts[3].participant, 1);
    EXPECT_EQ(parts[3].nicknameLength, 5u);
}

// A front end that builds its own view follows the chat from the events alone: who
// is in it, who sent what (the text apart from the nickname), who left, and why it
// closed, once.
TEST_F(ChatTest, EventsTellWhatHappened) {
    // A fixed clock makes the times in the line events predictable.
    state.chatRecord.clock = [] { return clock_time::LocalTime{2026, 12, 25, 18, 16, 7}; };
    std::strcpy(state.nicknames[2], "\xea\xe5\xe4\xf0");   // "кедр"
    beginChat(state, &dialog);
    dispatchChunk(state, &dialog, "2:a: b\n0\n");
    sendChatText(state, "mine", &dialog);   // without a socket: the echo, then the send's error
    // Departure 2 brings the count to 1 and closes the chat, yet dispatchChunk reads on to the end
    // of the chunk. So "late" still shows, with an empty nickname because participant 0 left
    // earlier.
    dispatchChunk(state, &dialog, "2\n0:late\n");
    // The count goes from 1 to 0, and takeLeaveNotice closes the chat only when it is exactly 1.
    dispatchChunk(state, &dialog, "1\n");   // a leave after the close closes nothing more

    EXPECT_EQ(dialog.events(), (Lines{"started 1: amber, birch, кедр", "line 2 кедр: a: b", "left 0 amber, 2 remain",
                                      "own 1 birch: mine", "left 2 кедр, 1 remain", "closed alone", "line 0 : late",
                                      "left 1 birch, 0 remain"}))
        << describe(dialog.events());
    // Three times for three texts: two from participants and one own. Notices raise no chatLine
    // event and so leave no time here.
    EXPECT_EQ(dialog.lineTimes(), (Lines{"18:16:07", "18:16:07", "18:16:07"}));
    EXPECT_EQ(dialog.titles(), (Lines{"Чат (birch)", "Чат (birch) - закрытие чата"}));
}

TEST_F(ChatTest, ARosterWithoutTheOwnIndexStartsWithNone) {
    // This value fails protocol::isValidIndex, so beginChat passes -1 to chatStarted and
    // ownNickname gives the title an empty name.
    state.ownIndex = MAX_CLIENTS;
    beginChat(state, &dialog);
    EXPECT_EQ(dialog.events(), Lines{"started -1: amber, birch, cedar"});
    EXPECT_EQ(dialog.titles(), Lines{"Чат ()"});
}

// Nicknames come from the other side of the connection and must be shown as plain bytes, never
// read as a format.
TEST_F(ChatTest, NicknameWithPercentInLeaveLineAndTitle) {
    std::strcpy(state.nicknames[1], "%s%n");
    std::strcpy(state.nicknames[0], "50%");
    // With two users left, a single departure reaches 1 and so also produces the closing title,
    // which carries the own nickname.
    state.userCount = 2;
    dispatchChunk(state, &dialog, "0\n");
    EXPECT_EQ(chat()[0], "Пользователь №1 (50%) разорвал соединение! Осталось пользователей - 1");
    EXPECT_EQ(dialog.titles(), Lines{"Чат (%s%n) - закрытие чата"});
}

// The second call joins "0:hel" and "lo\n2:b" into "0:hello\n2:b". The part up to the line feed is
// dispatched and "2:b" waits for the third call.
TEST_F(ChatTest, SplitLinesWaitForTheirEnd) {
    takeReceivedBytes(state, &dialog, "0:hel", 5);
    EXPECT_TRUE(chat().empty()) << describe(chat());
    takeReceivedBytes(state, &dialog, "lo\n2:b", 6);
    takeReceivedBytes(state, &dialog, "ye\n", 3);
    EXPECT_EQ(chat(), (Lines{"amber: hello", "cedar: bye"})) << describe(chat());
    EXPECT_EQ(state.partialLength, 0u);
}

TEST_F(ChatTest, RestThatWouldFillTheBufferIsTakenAtOnce) {
    // Index, colon and text together are exactly CHUNK_RECEIVE_SIZE bytes. The first 1000 wait;
    // the remainder brings the rest to the full size, where no line feed could fit any more, so it
    // is dispatched unfinished.
    std::string noLineEnd = "0:" + std::string(CHUNK_RECEIVE_SIZE - 2, 'x');
    takeReceivedBytes(state, &dialog, noLineEnd.data(), 1000);
    takeReceivedBytes(state, &dialog, noLineEnd.data() + 1000, noLineEnd.size() - 1000);
    EXPECT_EQ(chat(), Lines{"amber: " + std::string(99, 'x')});
    // Had any of the long rest been kept, this line would be joined to it instead of standing
    // alone.
    takeReceivedBytes(state, &dialog, "0:ok\n", 5);
    EXPECT_EQ(chat().back(), "amber: ok");
}

// The byte counts are passed explicitly because the literals contain zero bytes. The second call
// has a text of length 0, so "0:a" stays waiting and "b\n" completes it to "0:ab".
TEST_F(ChatTest, ZeroByteEndsTheReceivedText) {
    takeReceivedBytes(state, &dialog, "0:a", 3);
    takeReceivedBytes(state, &dialog, "\0zz", 3);   // empty: reported, the rest still waits
    takeReceivedBytes(state, &dialog, "b\n", 2);
    takeReceivedBytes(state, &dialog, "2:c\0d\n", 6);   // cut short: "d" never continues it
    takeReceivedBytes(state, &dialog, "0:e\n", 4);
    EXPECT_EQ(chat(), (Lines{"Ошибка! Получено пустое сообщение!", "amber: ab", "cedar: c", "amber: e"}))
        << describe(chat());
}

// The same client, now with a loopback connection to a scripted server.
class TrafficTest : public ChatTest {
protected:
    // The base SetUp comes first because it seats the participants in the state that the
    // connection settings are then written to. The client connects before the server side accepts,
    // all on one thread; the listening socket lets the connect complete by itself.
    void SetUp() override {
        ChatTest::SetUp();
        state.port = fake.port();
        std::strcpy(state.serverAddress, "127.0.0.1");
        startSockets(state);
        ASSERT_NE(currentSocket(state), net::NO_SOCKET) << "no socket to connect";
        ASSERT_EQ(connectToServer(state), 0);
        peer = fake.accept();
        ASSERT_GE(peer, 0);
    }
    void TearDown() override {
        FakeServer::close(peer);
        ChatTest::TearDown();
    }

    // The server sends `bytes`; the client's next tick that finds data takes them.
    void deliver(const std::string& bytes) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after the call still run.
        ASSERT_TRUE(FakeServer::send(peer, bytes));
        tick();
    }
    void tick() {
        // pollAndReceive returns at once when nothing is waiting. Without this wait a test would
        // race against the delivery over loopback.
        ASSERT_TRUE(waitReadable(currentSocket(state))) << "nothing arrived at the client";
        pollAndReceive(state, &dialog);
    }
    // The server ends its side in the orderly way, or with a reset.
    void serverCloses() {
        FakeServer::close(peer);
        // Forgetting the handle keeps TearDown from closing the same number a second time.
        peer = -1;
    }
    void serverResets() {
        FakeServer::reset(peer);
        peer = -1;
    }

    FakeServer fake;
    int peer = -1;
};

// No waitReadable here: the point is the early return of pollAndReceive, before it touches the
// dialog.
TEST_F(TrafficTest, TickWithoutDataDoesNothing) {
    pollAndReceive(state, &dialog);
    EXPECT_TRUE(dialog.calls().empty());
}

TEST_F(TrafficTest, LineSplitBetweenTwoReceivesIsShownWhole) {
    deliver("0:hel");
    EXPECT_TRUE(chat().empty()) << describe(chat());
    deliver("lo\n");
    EXPECT_EQ(chat(), Lines{"amber: hello"});
}

// An orderly end arrives as a receive of 0 bytes.
TEST_F(TrafficTest, OrderlyEndReportsTheBrokenConnectionOnce) {
    serverCloses();
    tick();
    EXPECT_EQ(chat(), Lines{BROKEN_ON_RECEIVE});
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(dialog.titles(), Lines{"Чат (birch) - сервер разорвал соединение"});
    EXPECT_EQ(dialog.events(), Lines{"closed server gone"});
}

// "0:tail" has no line feed and sits in partialLine. flushPartialLine has to run before the
// closing notice, or the last words of the chat would be lost or shown out of order.
TEST_F(TrafficTest, WaitingRestIsShownBeforeTheEnd) {
    deliver("0:tail");
    serverCloses();
    tick();
    EXPECT_EQ(chat(), (Lines{"amber: tail", BROKEN_ON_RECEIVE})) << describe(chat());
}

// Unlike the orderly end, a reset makes the receive fail with an error, which net::isDisconnect
// sorts into the same branch.
TEST_F(TrafficTest, ResetIsABrokenConnection) {
    serverResets();
    tick();
    EXPECT_EQ(chat(), Lines{BROKEN_ON_RECEIVE});
    EXPECT_TRUE(state.closed);
}

TEST_F(TrafficTest, SendShowsTheEchoAndEmptiesTheInput) {
    sendChatText(state, "hi: there", &dialog);
    EXPECT_EQ(FakeServer::read(peer, 9), "hi: there") << "sent bare, without zero or line feed";
    auto calls = dialog.calls();
    // The order matters: the echo enters the list first, then the input is emptied.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "birch: hi: there");
    EXPECT_EQ(calls[1].kind, RecordingDialog::Kind::SetText);
    EXPECT_EQ(calls[1].control, CHAT_INPUT);
    EXPECT_EQ(calls[1].text, "");
}

// The typed bytes go to the socket unchanged; only the line for the dialog is converted to UTF-8.
TEST_F(TrafficTest, TypedCyrillicGoesOutInCodePage1251) {
    sendChatText(state, "\xcf\xf0\xe8\xe2\xe5\xf2", &dialog);
    EXPECT_EQ(FakeServer::read(peer, 6), "\xcf\xf0\xe8\xe2\xe5\xf2");
    EXPECT_EQ(chat(), Lines{"birch: Привет"});
}

TEST_F(TrafficTest, SendToAResetConnectionEndsTheChatAfterTheEcho) {
    serverResets();
    // The send fails for certain only once the reset has reached the client; before that the
    // socket could still accept the bytes.
    ASSERT_TRUE(waitReadable(currentSocket(state))) << "the reset did not arrive";
    sendChatText(state, "anyone?", &dialog);
    EXPECT_EQ(chat(), (Lines{"birch: anyone?", "Сервер разорвал соединение! Нажмите пробел для окончания!"}))
        << describe(chat());
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(dialog.titles(), Lines{"Чат (birch) - сервер разорвал соединение"});
}

// A server that has stopped reading, with buffers as small as the kernel allows.
class StalledServerTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        // Both handles must exist before their buffers can be shrunk, so this follows the
        // connection.
        shrinkBuffers(currentSocket(state), peer);
    }

    // Sends numbered 98-byte texts until one has to wait in the queue, then enough
    // more to fill the queue. Every one of them returns at once.
    void sendUntilTheQueueIsFull() {
        while (!hasPendingTexts(state) && texts.size() < 5000) send();
        ASSERT_TRUE(hasPendingTexts(state)) << "the socket took " << texts.size() << " texts";
        // Counting starts at 1 because the text that ended the loop above already holds one place
        // in the queue, even if the socket took part of it.
        for (std::size_t i = 1; i < SEND_QUEUE_LENGTH; ++i) send();
        ASSERT_EQ(state.pendingTexts.count, SEND_QUEUE_LENGTH);
    }

    void send() {
        std::string text = "text " + std::to_string(texts.size()) + " ";
        // Padding stops at the length where sendChatText cuts, so the recorded text equals what is
        // sent. The number in front makes each text distinct, which lets a swapped order show up.
        text.resize(CHAT_TEXT_MAX_LENGTH, 'x');
        sendChatText(state, text.c_str(), &dialog);
        texts.push_back(text);
    }

    std::vector<std::string> texts;
};

TEST_F(StalledServerTest, WaitingTextsGoOutInOrderOnceTheServerReadsAgain) {
    sendUntilTheQueueIsFull();
    // The queue has no place left, so push fails and the outcome is WOULD_BLOCK. The text is still
    // echoed, hence two lines beyond texts.size(): this echo and the error.
    sendChatText(state, "one too many", &dialog);
    const Lines lines = chat();
    ASSERT_EQ(lines.size(), texts.size() + 2);
    EXPECT_EQ(lines[texts.size() - 1], "birch: " + texts.back()) << "every text is shown as typed";
    EXPECT_EQ(lines[texts.size()], "birch: one too many");
    EXPECT_EQ(lines.back(), "Ошибка отправления текста №" + std::to_string(wouldBlockError()) + "!");
    EXPECT_FALSE(state.closed) << "the chat goes on";

    std::string expected;
    for (const std::string& text : texts) expected += text;
    std::string received;
    // The reader needs its own thread: the stalled texts exceed what the buffers hold, so reading
    // and writing have to go on side by side. The rejected text is not part of what is expected.
    std::thread reader([&] { received = FakeServer::read(peer, expected.size()); });
    while (hasPendingTexts(state)) {
        // sendPendingTexts returns as soon as the socket is full again, so each round first waits
        // for room.
        if (!waitWritable(currentSocket(state), 5000)) break;
        sendPendingTexts(state, &dialog);
    }
    reader.join();
    EXPECT_FALSE(hasPendingTexts(state));
    EXPECT_EQ(received.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(received == expected) << "the texts must arrive whole and in the order typed";
    EXPECT_EQ(chat().size(), lines.size()) << "writing what waited adds no line";
}

TEST_F(StalledServerTest, AServerGoneWhileTextsWaitEndsTheChat) {
    sendUntilTheQueueIsFull();
    serverResets();
    ASSERT_TRUE(waitReadable(currentSocket(state))) << "the reset did not arrive";
    // The first failing send clears the whole queue and closes the chat, so the remaining texts do
    // not each add an error line.
    sendPendingTexts(state, &dialog);
    EXPECT_EQ(chat().back(), "Сервер разорвал соединение! Нажмите пробел для окончания!");
    EXPECT_TRUE(state.closed);
    EXPECT_FALSE(hasPendingTexts(state));
    EXPECT_EQ(dialog.titles(), Lines{"Чат (birch) - сервер разорвал соединение"});
}

// Failures that are not a gone peer: a handle that is not a socket.
class FailingSocketTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ASSERT_GE(notASocket.handle(), 0);
        setSocket(state, notASocket.handle());
    }
    // The handle belongs to notASocket, so the state merely lets go of it. The base TearDown,
    // which would close it, is deliberately not called.
    void TearDown() override { setSocket(state, net::NO_SOCKET); }
    NotASocket notASocket;
};

// This error is not a disconnect, so sendFailure passes the number through to the notice. The text
// is not queued for another try either.
TEST_F(FailingSocketTest, SendErrorIsShownAfterTheEchoAndTheChatGoesOn) {
    sendChatText(state, "hi", &dialog);
    EXPECT_EQ(chat(), (Lines{"birch: hi", "Ошибка отправления текста №" + std::to_string(notASocketError()) + "!"}));
    EXPECT_FALSE(state.closed);
    EXPECT_TRUE(dialog.titles().empty());
}

TEST_F(FailingSocketTest, ReceiveErrorIsShownAndTheChatGoesOn) {
    // pollAndReceive gets as far as the failing receive only if the handle first tests as
    // readable.
    if (!notASocket.makeReadable()) GTEST_SKIP() << "this system's readiness test takes sockets only";
    pollAndReceive(state, &dialog);   // readable, but a receive on it fails
    EXPECT_EQ(chat(), Lines{"Ошибка получения текста №" + std::to_string(notASocketError()) + "!"});
    EXPECT_FALSE(state.closed);
}

}   // namespace
