// The socket layer against itself over 127.0.0.1, the same cases on both systems.
#include "net.h"
#include "connected_pair.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

// The socket library for the whole test program, as a program holds it.
class SocketLibrary : public ::testing::Environment {
public:
    // Runs before the first test of the program, and TearDown() after the last, so tests in other
    // files can open sockets without starting the library themselves.
    void SetUp() override { ASSERT_EQ(net::startup(), 0); }
    void TearDown() override { net::cleanup(); }
};
// Registered while statics are initialised, before the tests run. GoogleTest owns the object and
// deletes it, so nothing here may.
const auto* library = ::testing::AddGlobalTestEnvironment(new SocketLibrary);

// TCP may deliver one send in several pieces, so this gathers until `expected` bytes are there.
// The end of the connection or an error stops it early, and the short result then fails the
// caller's comparison. It can also return more than `expected`, as each receive takes whatever
// fits the buffer.
std::string receiveAll(net::Socket socket, std::size_t expected) {
    std::string got;
    char buffer[4096];
    while (got.size() < expected) {
        waiting::Watch watch = waiting::socketWatch(socket);
        waiting::waitAny(&watch, 1);
        long n = net::receive(socket, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(Sockets, AcceptedConnectionCarriesBytesBothWays) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.ready()) << "error " << net::lastError();
    char address[net::IP_TEXT_SIZE];
    net::formatAddress(pair.peer, address, sizeof address);
    EXPECT_STREQ(address, "127.0.0.1");

    EXPECT_FALSE(net::isReadable(pair.served)) << "nothing was sent yet";
    ASSERT_EQ(net::sendBlocking(pair.client, "0:\xcf\xf0\xe8\n", 6), 6);
    EXPECT_EQ(receiveAll(pair.served, 6), "0:\xcf\xf0\xe8\n");
    ASSERT_EQ(net::sendWithoutWaiting(pair.served, "1\n", 2), 2);
    EXPECT_EQ(receiveAll(pair.client, 2), "1\n");
}

TEST(Sockets, PeerThatLeavesIsSeenByTheDisconnectRule) {
    struct Case {
        const char* how;
        bool reset;
    };
    for (Case c : {Case{"orderly close", false}, Case{"reset", true}}) {
        ConnectedPair pair;
        ASSERT_TRUE(pair.ready()) << c.how;
        if (c.reset)
            net::abortConnection(pair.client);
        else
            net::closeSocket(pair.client);
        // The socket is closed already. Without this the destructor of the pair would close it a
        // second time, when its number may belong to another socket.
        pair.client = net::NO_SOCKET;
        waiting::Watch watch = waiting::socketWatch(pair.served);
        ASSERT_EQ(waiting::waitAny(&watch, 1), 1) << c.how;
        EXPECT_TRUE(net::isReadable(pair.served)) << c.how << ": the end of the connection waits";
        char buffer[16];
        long got = net::receive(pair.served, buffer, sizeof buffer);
        if (!c.reset) {
            EXPECT_EQ(got, 0) << c.how;
            continue;
        }
        // wine sends a reset of its own programs as an orderly end; what a reset
        // from a Linux peer gives a program under wine is a chat test's concern.
        EXPECT_LE(got, 0) << c.how;
        if (got < 0) {
            int code = net::lastError();
            EXPECT_TRUE(net::isDisconnect(code)) << c.how << ": error " << code;
            EXPECT_EQ(code, net::CONNECTION_RESET) << c.how;
        }
    }
}

TEST(Sockets, OneDisconnectRule) {
    // A peer given up by the system after its silence (detectDeadPeer) times out.
    for (int gone : {net::CONNECTION_RESET, net::CONNECTION_ABORTED, net::TIMED_OUT})
        EXPECT_TRUE(net::isDisconnect(gone)) << gone;
    for (int other : {0, net::CONNECTION_REFUSED, net::INTERRUPTED, net::WOULD_BLOCK})
        EXPECT_FALSE(net::isDisconnect(other)) << other;
}

// What the system does with the times needs a machine that leaves the network
// (scripts/dead-peer-netns-test.sh); here: both ends take them, and a live
// connection carries on.
TEST(Sockets, DeadPeerDetectionKeepsALiveConnection) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.ready());
    EXPECT_EQ(net::detectDeadPeer(pair.served, 2000), 0) << "error " << net::lastError();
    EXPECT_EQ(net::detectDeadPeer(pair.client, net::DEAD_PEER_LIMIT_MS), 0) << "error " << net::lastError();
    ASSERT_EQ(net::sendBlocking(pair.client, "hi", 2), 2);
    char buffer[4] = {};
    EXPECT_EQ(net::receive(pair.served, buffer, sizeof buffer), 2);
    EXPECT_FALSE(net::isReadable(pair.client));
}

TEST(Sockets, NonBlockingSendStopsAtAFullSocketAndTheBlockingOneWaits) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.ready());
    std::string chunk(64 * 1024, 'x');
    std::size_t queued = 0;
    long sent;
    // The client reads nothing: its buffers and ours fill up.
    while ((sent = net::sendWithoutWaiting(pair.served, chunk.data(), chunk.size())) > 0) queued += std::size_t(sent);
    ASSERT_EQ(sent, -1);
    int code = net::lastError();
    EXPECT_TRUE(net::wouldBlock(code)) << "error " << code << " after " << queued << " bytes";
    EXPECT_FALSE(net::isDisconnect(code));

    // Once the client reads, a blocking send of more than the buffers hold gets through whole.
    struct Reader {
        net::Socket socket;
        std::size_t expected;
        std::string got;
    } reader{pair.client, queued + 3 * chunk.size(), {}};
    thread::Thread drain;
    ASSERT_TRUE(thread::start(
        drain,
        [](void* r) {
        auto* self = static_cast<Reader*>(r);
        self->got = receiveAll(self->socket, self->expected);
        },
        &reader));
    std::string more = chunk + chunk + chunk;
    EXPECT_EQ(net::sendBlocking(pair.served, more.data(), more.size()), long(more.size()));
    thread::join(drain);
    EXPECT_EQ(reader.got.size(), reader.expected);
}

// A queue's two runs in one call: a socket that takes only part of them takes a
// prefix of their stream, a full one refuses the call as a full socket, and what is
// sent again from where the last call stopped arrives in order, nothing twice.
TEST(Sockets, PiecesGoOutAsOneStreamAndAPartialSendTakesAPrefix) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.ready());
    std::string first(48 * 1024, '\0'), second(40 * 1024, '\0');
    for (std::size_t k = 0; k < first.size(); ++k) first[k] = static_cast<char>('a' + k % 26);
    for (std::size_t k = 0; k < second.size(); ++k) second[k] = static_cast<char>('A' + k % 23);
    const std::string round = first + second;
    std::string stream;
    std::size_t at = 0;   // of round: where the next call starts
    long result;
    // The client reads nothing: the socket fills, a call may take less than it was
    // offered, and the next one starts where it stopped.
    for (;;) {
        const std::size_t inSecond = at > first.size() ? at - first.size() : 0;
        const net::SendPiece pieces[2] = {
            {first.data() + std::min(at, first.size()), at < first.size() ? first.size() - at : 0},
            {second.data() + inSecond, second.size() - inSecond}};
        const bool both = pieces[0].length > 0;
        result = net::sendPiecesWithoutWaiting(pair.served, both ? pieces : pieces + 1, both ? 2 : 1);
        if (result <= 0) break;
        stream.append(round, at, static_cast<std::size_t>(result));
        at += static_cast<std::size_t>(result);
        if (at == round.size()) at = 0;
    }
    ASSERT_EQ(result, -1) << "a socket nobody reads fills up";
    EXPECT_TRUE(net::wouldBlock(net::lastError())) << "error " << net::lastError();
    EXPECT_EQ(receiveAll(pair.client, stream.size()), stream) << "the bytes of every call, in order";
}

TEST(Sockets, StopEndsABlockedAcceptAsAnInterruption) {
    net::Socket listener = net::createTcpSocket();
    ASSERT_EQ(net::bindAnyAddress(listener, 0), 0);
    ASSERT_EQ(net::startListening(listener, 4), 0);
    struct Accept {
        net::Socket listener;
        waiting::Wakeup stop;
        net::Socket result = 0;
        int error = 0;
    } accept{listener, waiting::createWakeup()};
    thread::Thread acceptor;
    ASSERT_TRUE(thread::start(
        acceptor,
        [](void* a) {
        auto* self = static_cast<Accept*>(a);
        std::uint32_t peer = 0;
        self->result = net::acceptConnection(self->listener, self->stop, &peer);
        // Read on the accepting thread, because the last socket error is kept per thread and the
        // test's own thread would not see it.
        self->error = net::lastError();
        },
        &accept));
    thread::sleepMs(50);   // most likely blocked by now; the result is the same if not
    // The wakeup stays signalled until drained, so an accept that starts waiting only after this
    // call ends as well.
    waiting::signalWakeup(accept.stop);
    thread::join(acceptor);
    EXPECT_EQ(accept.result, net::NO_SOCKET);
    EXPECT_EQ(accept.error, net::INTERRUPTED);
    // The listener and the wakeup are closed only after the join, since the acceptor uses both
    // until it returns.
    net::closeSocket(listener);
    waiting::closeWakeup(accept.stop);
}

TEST(Sockets, AcceptWithATimeOutTakesAWaitingConnectionAndOtherwiseEndsAsAnInterruption) {
    net::Socket listener = net::createTcpSocket();
    ASSERT_EQ(net::bindAnyAddress(listener, 0), 0);
    ASSERT_EQ(net::startListening(listener, 4), 0);
    waiting::Wakeup stop = waiting::createWakeup();
    std::uint32_t peer = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::acceptConnection(listener, stop, &peer, 50), net::NO_SOCKET);
    EXPECT_EQ(net::lastError(), net::INTERRUPTED);
    // Windows ends a timed wait on a tick of its millisecond timer, which may come a
    // fraction of a millisecond before the steady clock has counted the time out
    // (seen under wine: 49.68 ms of 50).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(49)) << "ended before its time";

    net::Socket client = net::connectTo(net::loopbackAddress(), net::localPort(listener));
    ASSERT_NE(client, net::NO_SOCKET);
    net::Socket served = net::acceptConnection(listener, stop, &peer, 0);
    EXPECT_NE(served, net::NO_SOCKET) << "a connection that waits is taken, whatever the time-out";
    if (served != net::NO_SOCKET) net::closeSocket(served);
    net::closeSocket(client);
    net::closeSocket(listener);
    waiting::closeWakeup(stop);
}

TEST(Sockets, SecondListenerOnAPortIsRefused) {
    net::Socket first = net::createTcpSocket();
    ASSERT_EQ(net::bindAnyAddress(first, 0), 0);
    ASSERT_EQ(net::startListening(first, 4), 0);
    net::Socket second = net::createTcpSocket();
    // The first socket was given a free port by the system; the second asks for that same number
    // and must be turned away at the bind, before it could listen.
    EXPECT_EQ(net::bindAnyAddress(second, net::localPort(first)), -1);
    int code = net::lastError();
    EXPECT_TRUE(net::isAddressInUse(code)) << "error " << code << ": " << net::describeError(code);
    EXPECT_GT(std::strlen(net::describeError(code)), 0u);
    net::closeSocket(second);
    net::closeSocket(first);
}

}   // namespace
