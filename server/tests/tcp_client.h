// A raw TCP participant for tests: connects to 127.0.0.1, sends bytes as they
// are, and checks the byte stream it receives piece by piece.
#pragma once

#include "server_process.h"

#include <string>
#include <string_view>

// The name the machine's resolver gives 127.0.0.1 (what the server shows for a
// local participant), or "" when it has none. Usually "localhost", but a test must
// not depend on the machine's /etc/hosts.
std::string loopbackHostName();

class TcpClient {
public:
    // Connects to 127.0.0.1:port, retrying until the deadline. receiveBuffer > 0
    // sets SO_RCVBUF first (a small window makes a slow reader quickly).
    explicit TcpClient(int port = 2500, int receiveBuffer = 0);
    ~TcpClient();
    TcpClient(TcpClient&& other) noexcept;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    void send(std::string_view bytes);

    // The next bytes of the stream are exactly expected.
    ::testing::AssertionResult receives(std::string_view expected, std::chrono::milliseconds timeout = DEADLINE);
    // The server closes the connection, and nothing (more) comes before that.
    ::testing::AssertionResult closedWithoutData(std::chrono::milliseconds timeout = DEADLINE);
    // Reads until at least count bytes past what was checked are in; returns them and marks them checked.
    std::string take(std::size_t count, std::chrono::milliseconds timeout = DEADLINE);

    // Waits for at least one byte past what was checked; returns all that came and marks it checked.
    std::string takeSome(std::chrono::milliseconds timeout = DEADLINE);

    // Closes in the orderly way, or with a reset (RST instead of FIN).
    void close();
    void reset();

private:
    // Reads once, waiting at most until deadline; false at the end of the stream or on timeout.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string received_;
    std::size_t checked_ = 0;   // received_ before this offset has been compared
    bool ended_ = false;
};
