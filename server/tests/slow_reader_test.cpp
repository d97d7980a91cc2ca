// End-to-end: participants that read slowly or not at all, and what the others
// and the end of the chat see of them.
#include "chat_fixture.h"
#include "named_case.h"

#include "net.h"
#include "outgoing_queue.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Console = ServerProcess::Console;

constexpr int SMALL_WINDOW = 4096;   // a receive buffer that fills at once
// The most that the kernel holds for a participant that reads nothing: the server's
// send buffer for it and its own small window, both doubled by Linux.
constexpr std::size_t HELD_IN_SOCKETS = 2 * net::PEER_SEND_BUFFER + 2 * SMALL_WINDOW;
const std::string FLOOD_TEXT(98, 'x');   // as long as a client's text may be

// The hold limit of the tests in which a participant is to be dropped for holding
// the relay, and of those in which it must not be (far longer than they run).
const std::string SHORT_HOLD_LIMIT = "LANCHAT_HOLD_LIMIT_MS=2000";
constexpr auto SHORT_HOLD = 2s;
const std::string LONG_HOLD_LIMIT = "LANCHAT_HOLD_LIMIT_MS=600000";
// A dead-peer limit below the hold limit: a reader that takes a trickle answers and
// opens its window now and then, so only the hold rule may drop it.
const std::string SHORT_DEAD_PEER_LIMIT = "LANCHAT_DEAD_PEER_MS=1000";

// Paces a reader at bytesPerSecond: after each read it sleeps until the time at
// which a reader of that rate would have taken what it holds. 0: no pacing.
class ReadPace {
public:
    explicit ReadPace(std::size_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}
    void after(std::size_t bytesSoFar) const {
        if (bytesPerSecond_ == 0) return;
        auto due = start_ + std::chrono::microseconds(bytesSoFar * 1'000'000 / bytesPerSecond_);
        std::this_thread::sleep_until(due);   // a slow reader, by design
    }

private:
    std::size_t bytesPerSecond_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// One participant sends `total` bytes of FLOOD_TEXT in a thread of its own (its
// sends block while the server waits on a slow reader) and another takes what
// comes in a second thread, at most bytesPerSecond when that is given.
class Flood {
public:
    Flood(TcpPeer& talker, TcpPeer& reader, std::size_t total, std::size_t bytesPerSecond = 0)
        : total_((total + FLOOD_TEXT.size() - 1) / FLOOD_TEXT.size() * FLOOD_TEXT.size()) {
        talker_ = std::thread([this, &talker] {
            for (std::size_t sent = 0; sent < total_; sent += FLOOD_TEXT.size()) talker.send(FLOOD_TEXT);
        });
        reader_ = std::thread([this, &reader, bytesPerSecond] {
            ReadPace pace(bytesPerSecond);
            std::size_t taken = 0;
            while (flooded_.load() < total_) {
                std::string piece = reader.takeSome(DEADLINE);
                if (piece.empty()) return;   // the end of the connection, or nothing for too long
                std::size_t floodBytes = 0;
                for (char c : piece) floodBytes += c == 'x';
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    stream_ += piece;
                }
                flooded_ += floodBytes;
                taken += piece.size();
                pace.after(taken);
            }
        });
    }
    ~Flood() { join(); }

    // Waits until the reader holds at least count flooded bytes.
    bool readerHolds(std::size_t count) {
        return waitUntil([&] { return flooded_.load() >= count; });   // the reader thread has no event to wait on
    }

    void join() {
        if (talker_.joinable()) talker_.join();
        if (reader_.joinable()) reader_.join();
    }

    enum class Bytes { All, Some };

    // After join(): the reader got flooded bytes (all of them, or some), in lines
    // "<sender>:x...x", and besides them exactly the departure notices expected, each once.
    ::testing::AssertionResult readerGot(Bytes bytes, char sender, std::vector<std::string> notices) const {
        if (bytes == Bytes::All && flooded_.load() != total_)
            return ::testing::AssertionFailure()
                   << "the reader got " << flooded_.load() << " of " << total_ << " bytes";
        std::size_t start = 0;
        for (std::size_t end = stream_.find('\n'); end != std::string::npos; end = stream_.find('\n', start)) {
            std::string line = stream_.substr(start, end - start);
            start = end + 1;
            auto notice = std::find(notices.begin(), notices.end(), line);
            if (notice != notices.end()) {
                notices.erase(notice);
                continue;
            }
            if (line.size() < 3 || line[0] != sender || line[1] != ':' ||
                line.find_first_not_of('x', 2) != std::string::npos)
                return ::testing::AssertionFailure()
                       << "a line neither flooded nor an expected notice: " << line.substr(0, 40);
        }
        if (start != stream_.size())
            return ::testing::AssertionFailure() << "the stream does not end with a whole line";
        if (!notices.empty()) return ::testing::AssertionFailure() << "no notice \"" << notices.front() << "\"";
        return ::testing::AssertionSuccess();
    }

private:
    std::size_t total_;
    std::atomic<std::size_t> flooded_{0};
    mutable std::mutex mutex_;
    std::string stream_;
    std::thread talker_;
    std::thread reader_;
};

TEST(SlowReader, ParticipantThatStopsReadingDoesNotStallTheOthers) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"talker", "reader", "silent"}, {}, {0, 0, SMALL_WINDOW}));
    // About 190 KiB: more than the silent one's socket holds, less than its queue's limit.
    std::string everything;
    for (int k = 0; k < 2000; ++k) {
        std::string text = "line " + std::to_string(k) + std::string(80, '.');
        clients[0].send(text);
        ASSERT_TRUE(clients[1].receives("0:" + text + "\n")) << "text " << k;
        everything += "0:" + text + "\n";
    }
    EXPECT_EQ(server.output().find("disconnect"), std::string::npos);
    EXPECT_TRUE(clients[2].receives(everything)) << "once it reads, it gets every line in order";
}

TEST(SlowReader, ReaderOf200KiBPerSecondSlowsTheSenderDownAndMissesNothing) {
    ServerProcess server(Console::Pipe);   // the hold limit the users get
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"talker", "reader"}, {}, {0, SMALL_WINDOW}));
    // Six times the queue's limit, read far slower than it is sent: some 8 s, longer
    // than the hold limit, so the reader holds the relay again and again meanwhile.
    Flood flood(clients[0], clients[1], 6 * SLOT_QUEUE_LIMIT, 200 * 1024);
    flood.join();
    EXPECT_TRUE(flood.readerGot(Flood::Bytes::All, '0', {}));
    EXPECT_EQ(server.output().find("disconnect"), std::string::npos) << server.output();
    clients[1].send("caught up");
    EXPECT_TRUE(clients[0].receives("1:caught up\n"));
}

// A participant that holds the relay: it takes nothing, or a trickle (a few KiB a
// second: under a flood it never lets the relay go, yet takes bytes all the time).
struct HolderCase : NamedCase {
    std::size_t bytesPerSecond;   // 0: takes nothing
};

class RelayHolder : public ::testing::TestWithParam<HolderCase> {};

TEST_P(RelayHolder, LeavesOnceItHeldTheRelayForTheHoldLimit) {
    const bool trickles = GetParam().bytesPerSecond > 0;
    ServerProcess server(Console::Pipe, {},
                         trickles ? std::vector<std::string>{SHORT_HOLD_LIMIT, SHORT_DEAD_PEER_LIMIT}
                                  : std::vector<std::string>{SHORT_HOLD_LIMIT});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"talker", "reader", "holder"}, {}, {0, 0, SMALL_WINDOW}));
    std::atomic<bool> stop{false};
    std::thread holder;
    if (trickles) {
        holder = std::thread([&clients, &stop] {
            ReadPace pace(GetParam().bytesPerSecond);
            std::size_t taken = 0;
            while (!stop.load()) {
                taken += clients[2].takeSome(100ms).size();
                pace.after(taken);
            }
        });
    }
    auto start = std::chrono::steady_clock::now();
    Flood flood(clients[0], clients[1], 3 * SLOT_QUEUE_LIMIT);
    const std::string departure = "User #3 (holder) disconnect; num of clients: 2\nQuit message sended!\n";
    EXPECT_TRUE(server.waitFor(departure));
    EXPECT_GE(std::chrono::steady_clock::now() - start, SHORT_HOLD) << "the others waited on it first";
    stop = true;
    if (holder.joinable()) holder.join();
    flood.join();
    EXPECT_TRUE(flood.readerGot(Flood::Bytes::All, '0', {"2"})) << "the others lose nothing";
    EXPECT_TRUE(clients[0].receives("2\n"));
    clients[1].send("still here");
    EXPECT_TRUE(clients[0].receives("1:still here\n"));
    while (!clients[2].takeSome().empty()) {
    }
    EXPECT_TRUE(clients[2].closedWithoutData()) << "its connection was closed";
}

INSTANTIATE_TEST_SUITE_P(SlowReader, RelayHolder,
                         ::testing::Values(HolderCase{"TakesNothing", 0}, HolderCase{"TakesATrickle", 8 * 1024}),
                         caseName);

TEST(SlowReader, DeparturesAndEscWorkWhileTheOthersWait) {
    ServerProcess server(Console::Pipe, {}, {LONG_HOLD_LIMIT});
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(
        startChat(server, clients, {"talker", "reader", "silent", "leaver"}, {}, {0, 0, SMALL_WINDOW, 0}));
    Flood flood(clients[0], clients[1], 8 * SLOT_QUEUE_LIMIT);
    // The silent one is owed what the reader holds: half a queue of it is in its queue
    // at least, and the talker's texts soon wait in the talker's socket.
    ASSERT_TRUE(flood.readerHolds(HELD_IN_SOCKETS + SLOT_QUEUE_LIMIT / 2));
    clients[3].close();
    EXPECT_TRUE(server.waitFor("User #4 (leaver) disconnect; num of clients: 3\nQuit message sended!\n"));

    server.type("\x1b");
    EXPECT_TRUE(server.waitFor(" bytes for 1 users not sended in time!\n\nQuit successful!\n"))
        << "what the silent one never took is dropped after a bounded time, and said so";
    flood.join();
    EXPECT_TRUE(flood.readerGot(Flood::Bytes::Some, '0', {"3"}));
    EXPECT_EQ(server.output().find("(silent) disconnect"), std::string::npos);
}

TEST(SlowReader, ItsQueuedLinesAndTheLastDepartureReachItWhenTheChatEnds) {
    ServerProcess server(Console::Pipe);
    std::vector<TcpPeer> clients;
    ASSERT_NO_FATAL_FAILURE(startChat(server, clients, {"slow", "talker"}, {}, {SMALL_WINDOW, 0}));
    // More than the slow one's sockets hold, less than its queue's limit.
    std::string texts;
    for (std::size_t sent = 0; sent < HELD_IN_SOCKETS + SLOT_QUEUE_LIMIT / 4; sent += FLOOD_TEXT.size())
        texts += FLOOD_TEXT;
    clients[1].send(texts);
    clients[1].close();
    ASSERT_TRUE(server.waitFor("Error! Num users < 2!\n"));

    std::string stream;
    for (std::string piece = clients[0].takeSome(); !piece.empty(); piece = clients[0].takeSome()) stream += piece;
    EXPECT_EQ(static_cast<std::size_t>(std::count(stream.begin(), stream.end(), 'x')), texts.size());
    EXPECT_TRUE(stream.size() >= 2 && stream.substr(stream.size() - 2) == "1\n")
        << "the stream ends with the talker's departure: ..."
        << stream.substr(stream.size() < 20 ? 0 : stream.size() - 20);
    EXPECT_TRUE(server.waitFor("\nQuit successful!\n"));
    EXPECT_EQ(server.output().find("not sended in time"), std::string::npos);
}

}   // namespace
