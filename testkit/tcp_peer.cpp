/*
 * Keeps one TCP connection and everything it has received, with an offset that parts the bytes
 * already checked from those still to be looked at. All reading goes through readSome(), which
 * appends to the buffer; the checking and taking methods wait on it and then move the offset
 * forward. Bytes that arrive early therefore stay for the next call, and the order of the calls
 * has to follow the order of the stream.
 */
#include "tcp_peer.h"

#include "socket_calls.h"

#include <thread>

std::string loopbackHostName() { return test_socket::loopbackName().substr(0, 49); }

std::string visibleBytes(std::string_view bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped as well, so an \x in the result always stands for one escaped
        // byte. A newline (0x0a) becomes \x0a: the high half 0 picks '0', the low half 10 picks
        // 'a'.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

TcpPeer::TcpPeer(int port, int receiveBuffer) {
    // Nothing tells when a server in another process starts listening.
    waitUntil(
        [&] {
        // Each attempt gets a new socket, since one whose connect failed cannot be relied on for
        // another try. The buffer size is set before connecting because the handshake fixes the
        // window scaling. If no attempt succeeds in time, socket_ stays -1 and connected() tells
        // so.
        int socket = test_socket::open();
        if (receiveBuffer > 0) test_socket::setReceiveBuffer(socket, receiveBuffer);
        if (test_socket::connectLoopback(socket, port)) {
            socket_ = socket;
            return true;
        }
        test_socket::close(socket);
        return false;
        },
        DEADLINE, std::chrono::milliseconds(20));
}

TcpPeer::~TcpPeer() { close(); }

TcpPeer::TcpPeer(TcpPeer&& other) noexcept
    : socket_(other.socket_), received_(std::move(other.received_)), checked_(other.checked_), ended_(other.ended_) {
    // Leaves one owner, so the destructor of the moved-from object closes nothing.
    other.socket_ = -1;
}

void TcpPeer::send(std::string_view bytes) {
    while (!bytes.empty() && socket_ >= 0) {
        long sent = test_socket::sendSome(socket_, bytes.data(), bytes.size());
        // An error ends the sending silently; a test notices it by what it receives afterwards.
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void TcpPeer::endSending() { test_socket::shutdownSending(socket_); }

::testing::AssertionResult TcpPeer::delivered(std::chrono::milliseconds timeout) {
    long left = -1;
    // -1, when the system does not tell, also ends the wait and counts as delivered.
    if (waitUntil([&] { return (left = test_socket::unacknowledgedBytes(socket_)) <= 0; }, timeout, POLL_PAUSE / 10))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected the other side to acknowledge all that was sent; " << left
                                         << " bytes still unacknowledged";
}

bool TcpPeer::readSome(std::chrono::steady_clock::time_point deadline) {
    if (ended_ || socket_ < 0) return false;
    // The cast cuts to whole milliseconds, so with 0.9 ms left the count is 0 and the deadline is
    // taken as reached. It also keeps a negative limit away from the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !test_socket::waitReadable(socket_, left)) return false;
    char buffer[65536];
    long got = test_socket::receiveSome(socket_, buffer, sizeof buffer);
    if (got <= 0) {
        ended_ = true;   // closed or reset by the other side
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

::testing::AssertionResult TcpPeer::receives(std::string_view expected, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // One read may bring more than was expected. With "ab" expected and "abcd" received, checked_
    // moves by 2 and "cd" waits for the next call. On a mismatch checked_ stays, so the same bytes
    // can be looked at again.
    while (received_.size() - checked_ < expected.size() && readSome(deadline)) {
    }
    std::string_view got = std::string_view(received_).substr(checked_, expected.size());
    if (got == expected) {
        checked_ += expected.size();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected \"" << visibleBytes(expected) << "\", received \""
                                         << visibleBytes(std::string_view(received_).substr(checked_)) << "\""
                                         << (ended_ ? " and then the end of the connection" : "");
}

::testing::AssertionResult TcpPeer::closedWithoutData(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) {
    }
    // A reset passes as well as an orderly end, since readSome() sets ended_ for both.
    if (ended_ && received_.size() == checked_) return ::testing::AssertionSuccess();
    if (socket_ < 0 && !ended_)
        return ::testing::AssertionFailure()
               << "expected the connection closed with nothing more; there is no connection (the connect failed)";
    return ::testing::AssertionFailure() << "expected the connection closed with nothing more; received \""
                                         << visibleBytes(std::string_view(received_).substr(checked_)) << "\""
                                         << (ended_ ? " and then the end" : " and it is still open");
}

std::string TcpPeer::take(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.size() - checked_ < count && readSome(deadline)) {
    }
    std::size_t available = received_.size() - checked_;
    // Shorter than count when the stream ended or the time ran out first.
    std::string piece = received_.substr(checked_, count < available ? count : available);
    checked_ += piece.size();
    return piece;
}

std::string TcpPeer::takeSome(std::chrono::milliseconds timeout) {
    // A single read is enough, as it waits for the first byte; on a timeout or the end the result
    // is empty.
    if (received_.size() == checked_) readSome(std::chrono::steady_clock::now() + timeout);
    std::string piece = received_.substr(checked_);
    checked_ = received_.size();
    return piece;
}

void TcpPeer::close() {
    test_socket::close(socket_);
    // With -1 here a second close(), or the destructor after it, does nothing.
    socket_ = -1;
}

void TcpPeer::reset() {
    test_socket::reset(socket_);
    socket_ = -1;
}

int TcpPeer::release() {
    // Bytes already read into received_ stay here; the new owner gets only what comes after them.
    int socket = socket_;
    socket_ = -1;
    return socket;
}
