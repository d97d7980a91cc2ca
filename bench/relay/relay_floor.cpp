// The benchmark's floor: the least a relay can do. One thread, epoll, every byte
// read from one participant is written at once to all the others; no framing, no
// console, no queues (writes block).
//   relay_floor <port>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: relay_floor <port>\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 256) != 0) {
        std::perror("relay_floor");
        return 1;
    }
    int poller = epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);

    std::vector<int> peers;
    epoll_event ready[64];
    char buffer[65536];
    for (;;) {
        int count = epoll_wait(poller, ready, 64, -1);
        for (int k = 0; k < count; ++k) {
            int fd = ready[k].data.fd;
            if (fd == listener) {
                int peer = accept(listener, nullptr, nullptr);
                if (peer < 0) continue;
                setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                event.data.fd = peer;
                epoll_ctl(poller, EPOLL_CTL_ADD, peer, &event);
                peers.push_back(peer);
                continue;
            }
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                close(fd);
                peers.erase(std::remove(peers.begin(), peers.end(), fd), peers.end());
                continue;
            }
            for (int other : peers) {
                if (other == fd) continue;
                for (ssize_t sent = 0; sent < got;) {
                    ssize_t n = send(other, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += n;
                }
            }
        }
    }
}
