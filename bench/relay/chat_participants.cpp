/*
 * Connects a group of chat clients to a relay, sends numbered tokens for them and checks what
 * comes back. joinChat must succeed first; then sendTokens queues and writes, while pump waits on
 * the shared poller and drains the sockets that are ready. Received bytes go from readAll through
 * takeLine and takeText to checkToken, which updates the counters that deliveredToAll reads. Lines
 * and tokens cut off by a receive wait in the Participant for the next one.
 */
#include "chat_participants.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

constexpr char DOTS[TOKEN_SIZE + 1] = ".................................";
constexpr int TOKEN_HEAD = 12;   // 'S', two digits of sender, nine of sequence

// Sender 3 with sequence 41 gives "S03000000041" and 21 dots, with no terminating zero. A sender
// above 99 or a sequence above 999999999 would not fit the head.
void writeToken(char* out, int sender, long sequence) {
    char head[TOKEN_HEAD + 1];
    std::snprintf(head, sizeof head, "S%02d%09ld", sender, sequence);
    std::memcpy(out, head, TOKEN_HEAD);
    std::memcpy(out + TOKEN_HEAD, DOTS, TOKEN_SIZE - TOKEN_HEAD);
}

// The sequence of a whole token from sender at p, or -1 when p holds no such token.
long tokenSequence(const char* p, int sender) {
    if (p[0] != 'S' || p[1] != '0' + sender / 10 || p[2] != '0' + sender % 10) return -1;
    long sequence = 0;
    for (int k = 3; k < TOKEN_HEAD; ++k) {
        if (p[k] < '0' || p[k] > '9') return -1;
        sequence = sequence * 10 + (p[k] - '0');
    }
    return std::memcmp(p + TOKEN_HEAD, DOTS, TOKEN_SIZE - TOKEN_HEAD) == 0 ? sequence : -1;
}

void checkToken(Participant& p, int sender, const char* token) {
    long sequence = tokenSequence(token, sender);
    // The -1 for an invalid token is below any expected sequence, so it takes this branch too. A
    // jump ahead is accepted: with 5 expected, 8 counts as delivered and 9 is expected next, so 5
    // to 7 are simply absent from the total.
    if (sequence < p.nextSequence[sender]) {   // no token, or one seen before
        ++p.malformed;
        return;
    }
    ++p.delivered;
    p.nextSequence[sender] = sequence + 1;
}

// The text of one ChatLine from sender, added to what that sender's earlier lines left.
void takeText(Participant& p, int sender, std::string_view text) {
    std::string& pending = p.pending[sender];
    if (!pending.empty()) {
        // With 20 bytes pending and 50 arriving, 13 complete the old token, 33 make another and
        // the last 4 become the new pending.
        std::size_t missing = TOKEN_SIZE - pending.size();
        if (text.size() < missing) {
            pending.append(text);
            return;
        }
        pending.append(text.substr(0, missing));
        checkToken(p, sender, pending.data());
        pending.clear();
        text.remove_prefix(missing);
    }
    for (; text.size() >= TOKEN_SIZE; text.remove_prefix(TOKEN_SIZE)) checkToken(p, sender, text.data());
    pending.assign(text);
}

// The line comes without its line feed. The sender is checked against n before it serves as an
// index into the per-sender arrays.
void takeLine(Participant& p, std::string_view line, int n) {
    int sender = -1;
    const char* end = line.data() + line.size();
    const char* after = end;
    bool chatLine = !line.empty() && line[0] >= '0' && line[0] <= '9' &&
                    protocol::scanDecimal(line.data(), end, &sender, &after) && after != end && *after == ':';
    if (!chatLine || sender >= n || sender == p.index) {
        ++p.malformed;   // during the measurements nobody leaves, so every line is a ChatLine
        return;
    }
    takeText(p, sender, line.substr(static_cast<std::size_t>(after + 1 - line.data())));
}

// Reads everything waiting on p's socket; false when the relay closed it.
bool readAll(Participant& p, int n) {
    char buffer[65536];
    for (;;) {
        ssize_t got = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return false;
        // An empty socket or an interrupted call is no failure: epoll is level-triggered here, so
        // unread bytes are reported again at the next pump.
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        std::string_view chunk(buffer, static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            std::size_t lineFeed = chunk.find('\n');
            if (lineFeed == std::string_view::npos) {
                p.line.append(chunk);
                break;
            }
            // A line wholly inside the chunk is checked in place; only one begun in an earlier
            // receive is joined in p.line.
            if (p.line.empty()) {
                takeLine(p, chunk.substr(0, lineFeed), n);
            } else {
                p.line.append(chunk.substr(0, lineFeed));
                takeLine(p, p.line, n);
                p.line.clear();
            }
            chunk.remove_prefix(lineFeed + 1);
        }
    }
}

// With n = 1 there is nothing to wait for; more than n-1 line feeds give false.
bool readRoster(int fd, int n) {
    int lineFeeds = 0;
    char buffer[ROSTER_MAX_LENGTH];
    while (lineFeeds < n - 1) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        for (ssize_t k = 0; k < got; ++k) lineFeeds += buffer[k] == '\n';
    }
    return lineFeeds == n - 1;
}

}   // namespace

int connectTo(int port, int receiveBuffer) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, because the receive window is negotiated during the handshake.
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(milliseconds(20));
    }
    return -1;
}

// Blocks until the roster's n-1 line feeds are in; the roster ends with the last.

bool joinChat(ChatParticipants& chat, int port, int n) {
    chat.poller = epoll_create1(0);
    for (int i = 0; i < n; ++i) {
        Participant& p = chat.members.emplace_back();
        // The index equals the position in members, and pump relies on that when it looks up the
        // epoll data.
        p.index = i;
        p.fd = connectTo(port);
        if (p.fd < 0) return false;
        std::string nickname = "bench" + std::to_string(i);
        if (send(p.fd, nickname.data(), nickname.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(nickname.size()))
            return false;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(chat.poller, EPOLL_CTL_ADD, p.fd, &event);
    }
    // Rosters are awaited only after everyone has joined, since each has a line for all the
    // others.
    for (Participant& p : chat.members)
        if (!readRoster(p.fd, n)) return false;
    return true;
}

// Also cleans up after a joinChat that failed halfway, and a second call does nothing.
void leaveChat(ChatParticipants& chat) {
    for (Participant& p : chat.members)
        if (p.fd >= 0) close(p.fd);
    chat.members.clear();
    if (chat.poller >= 0) close(chat.poller);
    chat.poller = -1;
}

void flushOut(Participant& p) {
    std::size_t done = 0;
    while (done < p.out.size()) {
        ssize_t sent = send(p.fd, p.out.data() + done, p.out.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0) break;
        done += static_cast<std::size_t>(sent);
    }
    // A write may stop in the middle of a token, so exactly the unsent bytes stay, in order, for
    // the next call.
    p.out.erase(0, done);
}

long sendTokens(Participant& p, long count) {
    for (long k = 0; k < count; ++k) {
        char token[TOKEN_SIZE];
        writeToken(token, p.index, p.sent++);
        p.out.append(token, TOKEN_SIZE);
    }
    flushOut(p);
    // Three tokens from a new participant return 2. The tokens may still be partly in p.out, so
    // flushOut has to be called until it is empty.
    return p.sent - 1;
}

bool pump(ChatParticipants& chat, int timeoutMs) {
    epoll_event ready[MAX_CLIENTS];
    // A time-out leaves the loop with nothing to do and returns true, so true does not mean that
    // data came.
    int count = epoll_wait(chat.poller, ready, MAX_CLIENTS, timeoutMs);
    int n = static_cast<int>(chat.members.size());
    for (int k = 0; k < count; ++k)
        if (!readAll(chat.members[ready[k].data.u32], n)) return false;
    return true;
}

bool deliveredToAll(const ChatParticipants& chat, int sender, long sequence) {
    for (const Participant& p : chat.members)
        if (p.index != sender && p.nextSequence[sender] <= sequence) return false;
    return true;
}
