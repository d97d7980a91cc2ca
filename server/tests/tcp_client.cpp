#include "tcp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

std::string loopbackHostName() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail when there is no name; without it the numeric address
    // would come back as if it were one.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return "";
    return std::string(host).substr(0, 49);
}

namespace {

std::string visible(std::string_view bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so a literal one can't be mistaken for the start of an
        // escape. Byte 0xcf gives \xcf: 0xcf >> 4 is 12 (c), 0xcf & 15 is 15 (f).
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

}  // namespace

TcpClient::TcpClient(int port, int receiveBuffer) {
    auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a new socket, since POSIX leaves a socket's state unspecified after a
        // failed connect. When the deadline passes, fd_ stays -1 and connected() is false.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect because TCP agrees on window scaling in the handshake.
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        std::this_thread::sleep_for(20ms);   // the server is not listening yet
    }
}

TcpClient::~TcpClient() { close(); }

TcpClient::TcpClient(TcpClient&& other) noexcept
    : fd_(other.fd_), received_(std::move(other.received_)), checked_(other.checked_), ended_(other.ended_) {
    // The descriptor now has one owner; otherwise the destructor of the moved-from object would
    // close it under this one.
    other.fd_ = -1;
}

void TcpClient::send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        // The kernel may accept only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

bool TcpClient::readSome(std::chrono::steady_clock::time_point deadline) {
    if (ended_ || fd_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever. The cast truncates, so with 0.9 ms left the
    // count is 0 and the wait is over.
    if (left.count() <= 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[65536];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
        ended_ = true;   // closed or reset by the server
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

::testing::AssertionResult TcpClient::receives(std::string_view expected, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waits for the full length even if the first byte already differs. The subtraction can't
    // wrap, as checked_ stays within received_.
    while (received_.size() - checked_ < expected.size() && readSome(deadline)) {
    }
    std::string_view got = std::string_view(received_).substr(checked_, expected.size());
    // Bytes beyond the expected ones are no failure: with "1:x\n1:y\n" received and "1:x\n"
    // expected, checked_ moves from 0 to 4 and the second line is left. On a mismatch checked_
    // stays put.
    if (got == expected) {
        checked_ += expected.size();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected \"" << visible(expected) << "\", received \""
                                         << visible(std::string_view(received_).substr(checked_)) << "\""
                                         << (ended_ ? " and then the end of the connection" : "");
}

::testing::AssertionResult TcpClient::closedWithoutData(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads on after unexpected data, so that the failure message shows what came up to the end or
    // the timeout.
    while (readSome(deadline)) {
    }
    if (ended_ && received_.size() == checked_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected the connection closed with nothing more; received \""
                                         << visible(std::string_view(received_).substr(checked_)) << "\""
                                         << (ended_ ? " and then the end" : " and it is still open");
}

std::string TcpClient::take(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.size() - checked_ < count && readSome(deadline)) {
    }
    std::size_t available = received_.size() - checked_;
    // On a timeout or the end of the stream the piece is shorter than count, possibly empty.
    std::string piece = received_.substr(checked_, count < available ? count : available);
    checked_ += piece.size();
    return piece;
}

std::string TcpClient::takeSome(std::chrono::milliseconds timeout) {
    // Bytes already buffered are returned without touching the socket; otherwise a single read is
    // made.
    if (received_.size() == checked_) readSome(std::chrono::steady_clock::now() + timeout);
    std::string piece = received_.substr(checked_);
    checked_ = received_.size();
    return piece;
}

void TcpClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a repeated call harmless: the destructor closes again after an explicit close() or
    // reset(), when the number may already belong to another descriptor.
    fd_ = -1;
}

void TcpClient::reset() {
    if (fd_ < 0) return;
    // Lingering switched on with zero seconds makes the close drop unsent data and send RST, so
    // the option has to be set before close().
    linger abortive{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}
