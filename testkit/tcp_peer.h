// A raw TCP participant for tests: connects to 127.0.0.1, sends bytes as they
// are, and checks the byte stream it receives piece by piece.
#pragma once

#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

// The name the resolver gives 127.0.0.1, as the chat server shows it for a local
// participant (at most 49 bytes), or "" when the machine has none.
std::string loopbackHostName();

class TcpPeer {
public:
    // Connects to 127.0.0.1:port, retrying until the deadline (the server may not
    // listen yet). receiveBuffer > 0 sets SO_RCVBUF first (a small window makes a
    // slow reader quickly).
    explicit TcpPeer(int port = 2500, int receiveBuffer = 0);
    ~TcpPeer();
    TcpPeer(TcpPeer&& other) noexcept;
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool connected() const { return socket_ >= 0; }
    void send(std::string_view bytes);
    // Sends the end of the stream (FIN); what the other side sends still comes.
    void endSending();
    // Everything sent so far, and the end after endSending(), has reached the other
    // side's receive queue: on a loaded machine loopback delivery may lag behind
    // send(), and a server that is asked about its peers right after must see it.
    // Holds at once where the system does not tell.
    ::testing::AssertionResult delivered(std::chrono::milliseconds timeout = DEADLINE);

    // The next bytes of the stream are exactly expected.
    ::testing::AssertionResult receives(std::string_view expected, std::chrono::milliseconds timeout = DEADLINE);
    // The other side closes the connection, and nothing (more) comes before that.
    ::testing::AssertionResult closedWithoutData(std::chrono::milliseconds timeout = DEADLINE);
    // Reads until at least count bytes past what was checked are in; returns them and marks them checked.
    std::string take(std::size_t count, std::chrono::milliseconds timeout = DEADLINE);
    // Waits for at least one byte past what was checked; returns all that came and marks it checked.
    std::string takeSome(std::chrono::milliseconds timeout = DEADLINE);

    // Closes in the orderly way, or with a reset (RST instead of FIN).
    void close();
    void reset();
    // Hands the socket over to the code under test, which closes it from now on.
    int release();

private:
    // Reads once, waiting at most until deadline; false at the end of the stream or on timeout.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    int socket_ = -1;
    std::string received_;
    std::size_t checked_ = 0;   // received_ before this offset has been compared
    bool ended_ = false;
};

// Bytes as a failure message shows them: printable ASCII as it is, the rest as \xNN.
std::string visibleBytes(std::string_view bytes);
