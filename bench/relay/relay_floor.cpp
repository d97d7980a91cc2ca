// The benchmark's floor: the least a relay of this chat can do. It speaks the same
// protocol with the same framing as Server (rosters, one receive of at most 99
// bytes per readable participant per pass, "%d:%s\n" to every other one, "%d\n"
// when one leaves), on one thread with epoll, and batches: after a wait it makes
// passes over the participants that were readable until none has more, and only
// then (or when a receiver is owed FLUSH_SIZE) sends each receiver what it is owed,
// in one send. No console, no late connections, no queues beyond one wake (sends
// block). It ends when fewer than two participants are left.
//   relay_floor <port> <participants>
#include "chat_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A receiver owed this much gets it at the end of the pass, so that one send stays
// of a useful size and a busy chat is not held back until every sender is drained.
constexpr std::size_t FLUSH_SIZE = 16 * 1024;
// One pass adds at most one line from every other participant.
constexpr std::size_t BATCH_SIZE = FLUSH_SIZE + MAX_CLIENTS * CHAT_LINE_MAX_LENGTH;

struct Peer {
    int fd = -1;              // -1 once the participant left
    char batch[BATCH_SIZE];   // lines this wake owes the participant
    std::size_t batched = 0;
};

struct Floor {
    Peer peers[MAX_CLIENTS];
    int count = 0;
    int live = 0;
};

void sendAll(int fd, const char* bytes, std::size_t length) {
    for (std::size_t sent = 0; sent < length;) {
        ssize_t n = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) return;   // broken: its own receive reports the departure
        sent += static_cast<std::size_t>(n);
    }
}

// Queues bytes for every live participant but one (except < 0: for all).
void batchForOthers(Floor& floor, int except, const char* bytes, std::size_t length) {
    for (int j = 0; j < floor.count; ++j) {
        Peer& peer = floor.peers[j];
        if (j == except || peer.fd < 0 || peer.batched + length > BATCH_SIZE) continue;
        std::memcpy(peer.batch + peer.batched, bytes, length);
        peer.batched += length;
    }
}

int listenOn(int port) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0)
        return -1;
    return listener;
}

// Takes the participants, reads their nicknames and sends the rosters.
bool registerParticipants(Floor& floor, int listener) {
    static NicknameField nicknames[MAX_CLIENTS];
    int on = 1;
    for (int i = 0; i < floor.count; ++i) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return false;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        floor.peers[i].fd = fd;
    }
    for (int i = 0; i < floor.count; ++i)
        if (recv(floor.peers[i].fd, nicknames[i], NICK_SIZE - 1, 0) <= 0) return false;
    for (int i = 0; i < floor.count; ++i) {
        char roster[ROSTER_MAX_LENGTH + 1] = {};
        std::size_t length = protocol::formatRosterMessage(roster, sizeof roster, i, nicknames, floor.count);
        sendAll(floor.peers[i].fd, roster, length);
    }
    floor.live = floor.count;
    return true;
}

void flushBatches(Floor& floor) {
    for (int j = 0; j < floor.count; ++j) {
        Peer& peer = floor.peers[j];
        if (peer.fd >= 0 && peer.batched > 0) sendAll(peer.fd, peer.batch, peer.batched);
        peer.batched = 0;
    }
}

bool anyBatchFull(const Floor& floor) {
    for (int j = 0; j < floor.count; ++j)
        if (floor.peers[j].batched >= FLUSH_SIZE) return true;
    return false;
}

// One receive from participant i: its text to the others, or its departure. Returns
// whether it may have more waiting (the receive was full).
bool receiveFrom(Floor& floor, int poller, int i) {
    Peer& peer = floor.peers[i];
    char received[CHAT_LINE_TEXT_MAX_LENGTH + 1] = {};
    ssize_t got = recv(peer.fd, received, CHAT_LINE_TEXT_MAX_LENGTH, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    char line[CHAT_LINE_MAX_LENGTH + 1] = {};
    std::size_t length;
    if (got <= 0) {
        epoll_ctl(poller, EPOLL_CTL_DEL, peer.fd, nullptr);
        close(peer.fd);
        peer.fd = -1;
        --floor.live;
        length = protocol::formatLeaveNotice(line, sizeof line, i);
    } else {
        length = protocol::formatChatLine(line, sizeof line, i, received);
    }
    batchForOthers(floor, i, line, length);
    return got == CHAT_LINE_TEXT_MAX_LENGTH;
}

void relay(Floor& floor) {
    int poller = epoll_create1(0);
    for (int i = 0; i < floor.count; ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(poller, EPOLL_CTL_ADD, floor.peers[i].fd, &event);
    }
    epoll_event events[MAX_CLIENTS];
    int readable[MAX_CLIENTS];
    while (floor.live >= MIN_CLIENTS) {
        int count = epoll_wait(poller, events, MAX_CLIENTS, -1);
        for (int k = 0; k < count; ++k) readable[k] = static_cast<int>(events[k].data.u32);
        while (count > 0) {
            int stillReadable = 0;
            for (int k = 0; k < count; ++k) {
                int i = readable[k];
                if (floor.peers[i].fd >= 0 && receiveFrom(floor, poller, i)) readable[stillReadable++] = i;
            }
            count = stillReadable;
            if (anyBatchFull(floor)) flushBatches(floor);
        }
        flushBatches(floor);
    }
    close(poller);
}

}   // namespace

int main(int argc, char** argv) {
    int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count < MIN_CLIENTS || count > MAX_CLIENTS) {
        std::fprintf(stderr, "usage: relay_floor <port> <participants 2..%d>\n", MAX_CLIENTS);
        return 2;
    }
    int listener = listenOn(std::atoi(argv[1]));
    if (listener < 0) {
        std::perror("relay_floor");
        return 1;
    }
    static Floor floor;
    floor.count = count;
    bool registered = registerParticipants(floor, listener);
    close(listener);
    if (registered) relay(floor);
    for (Peer& peer : floor.peers)
        if (peer.fd >= 0) close(peer.fd);
    return registered ? 0 : 1;
}
