// Relay benchmark: the chat server against `ncat --broker` and a minimal epoll
// relay, each with N participants on 127.0.0.1, measured in the same run.
//
//   relay_bench <Server binary> <relay_floor binary> [N...]
//
// For every N it reports, per relay:
//   fan-out p50/p99  one participant sends one text; the time until all N-1 others have it
//   texts/s          every participant sends as fast as the relay forwards (each sender
//                    stays within a window of unread bytes per receiver); complete, valid
//                    texts delivered per second, summed over the receivers
//   busy CPU         the relay's processor time while it forwards at that rate, in % of one core
//   idle CPU         the relay's processor time over 5 s without traffic, in % of one core
//                    (sum of /proc/PID/task/*/schedstat)
//
// A text is a 33-byte token "S<sender:2><sequence:9>" and dots; the raw relays get it
// with a line feed, the chat server without one (it frames lines itself, and 3 tokens
// fill its 99-byte receive exactly). Only whole, valid tokens are counted: `ncat
// --broker` may split or mix lines of concurrent senders.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int TOKEN_SIZE = 33;
constexpr int LATENCY_SAMPLES = 400;
constexpr auto THROUGHPUT_TIME = 3s;
constexpr auto IDLE_TIME = 5s;
constexpr std::size_t WINDOW_BYTES = 32 * 1024;   // unread bytes a receiver may lag behind

enum class Framing { ChatServer, Raw };

struct Relay {
    const char* name;
    Framing framing;
    int port;
    std::vector<std::string> command;
    pid_t pid = -1;
    int input = -1;   // the chat server's console
};

struct Participant {
    int fd = -1;
    std::string line;           // bytes of the line being received
    std::string out;            // bytes not yet sent
    std::size_t payload = 0;    // token bytes received (lines without prefix and line feed)
    std::size_t valid = 0;      // whole valid tokens received
    std::size_t sentPayload = 0;
    long lastSender = -1, lastSequence = -1;   // the latest valid token seen
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string makeToken(int sender, long sequence) {
    char token[TOKEN_SIZE + 1];
    std::snprintf(token, sizeof token, "S%02d%09ld", sender, sequence);
    std::memset(token + 12, '.', TOKEN_SIZE - 12);
    return std::string(token, TOKEN_SIZE);
}

bool isToken(const char* p) {
    if (p[0] != 'S') return false;
    for (int k = 1; k < 12; ++k)
        if (p[k] < '0' || p[k] > '9') return false;
    for (int k = 12; k < TOKEN_SIZE; ++k)
        if (p[k] != '.') return false;
    return true;
}

void handleLine(Participant& p, Framing framing, std::string_view text) {
    if (framing == Framing::ChatServer) {
        std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return;   // a departure notice or a roster line
        text.remove_prefix(colon + 1);
    }
    p.payload += text.size();
    for (std::size_t k = 0; k + TOKEN_SIZE <= text.size();) {
        if (isToken(text.data() + k)) {
            ++p.valid;
            p.lastSender = (text[k + 1] - '0') * 10 + (text[k + 2] - '0');
            long sequence = 0;
            for (int d = 3; d < 12; ++d) sequence = sequence * 10 + (text[k + d] - '0');
            p.lastSequence = sequence;
            k += TOKEN_SIZE;
        } else {
            ++k;
        }
    }
}

// Reads what waits on a participant's socket; false when it was closed.
bool readParticipant(Participant& p, Framing framing) {
    char buffer[65536];
    for (;;) {
        ssize_t got = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        const char* at = buffer;
        const char* end = buffer + got;
        while (at < end) {
            const char* lineFeed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (!lineFeed) {
                p.line.append(at, end);
                break;
            }
            if (p.line.empty()) {
                handleLine(p, framing, std::string_view(at, static_cast<std::size_t>(lineFeed - at)));
            } else {
                p.line.append(at, lineFeed);
                handleLine(p, framing, p.line);
                p.line.clear();
            }
            at = lineFeed + 1;
        }
    }
}

void flushParticipant(Participant& p) {
    while (!p.out.empty()) {
        ssize_t sent = send(p.fd, p.out.data(), p.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0) return;
        p.out.erase(0, static_cast<std::size_t>(sent));
    }
}

int connectTo(int port) {
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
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
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

bool start(Relay& relay) {
    int in[2];
    if (pipe(in) != 0) return false;
    relay.pid = fork();
    if (relay.pid == 0) {
        dup2(in[0], 0);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        close(in[1]);
        std::vector<char*> arguments;
        for (std::string& word : relay.command) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(in[0]);
    relay.input = in[1];
    return relay.pid > 0;
}

void stop(Relay& relay) {
    if (relay.framing == Framing::ChatServer) {
        ssize_t written = write(relay.input, "\x1b", 1);   // Esc ends the chat; the closed input ends the pause
        (void)written;
    } else {
        kill(relay.pid, SIGTERM);
    }
    close(relay.input);
    auto deadline = Clock::now() + 10s;
    while (waitpid(relay.pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(relay.pid, SIGKILL);
            waitpid(relay.pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Processor time of all the process's threads, in nanoseconds.
long long cpuTime(pid_t pid) {
    long long total = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (!tasks) return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(dir + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    closedir(tasks);
    return total;
}

struct Result {
    double p50Us = 0, p99Us = 0, textsPerSecond = 0, busyCpuPercent = 0, idleCpuPercent = 0;
    bool ok = false;
};

// Connects the participants; the chat server also gets the count and every nickname.
bool joinParticipants(Relay& relay, std::vector<Participant>& participants, int n) {
    if (relay.framing == Framing::ChatServer) {
        std::string count = std::to_string(n) + "\n";
        if (write(relay.input, count.data(), count.size()) < 0) return false;
    }
    for (int i = 0; i < n; ++i) {
        Participant p;
        p.fd = connectTo(relay.port);
        if (p.fd < 0) return false;
        if (relay.framing == Framing::ChatServer) {
            std::string nickname = "bench" + std::to_string(i);
            send(p.fd, nickname.data(), nickname.size(), 0);
        }
        participants.push_back(std::move(p));
    }
    if (relay.framing == Framing::ChatServer) {
        // Every roster has N-1 line feeds; the handler ignores them (no colon).
        for (Participant& p : participants) {
            int lineFeeds = 0;
            char byte;
            while (lineFeeds < n - 1 && recv(p.fd, &byte, 1, 0) == 1) lineFeeds += byte == '\n';
            if (lineFeeds < n - 1) return false;
        }
    } else {
        std::this_thread::sleep_for(200ms);   // the raw relays have no registration to wait for
    }
    return true;
}

bool pumpOnce(std::vector<Participant>& participants, Framing framing, int epoll, int timeoutMs) {
    epoll_event ready[64];
    int count = epoll_wait(epoll, ready, 64, timeoutMs);
    for (int k = 0; k < count; ++k) {
        Participant& p = participants[static_cast<std::size_t>(ready[k].data.u32)];
        if (!readParticipant(p, framing)) return false;
    }
    return true;
}

Result measure(Relay& relay, int n) {
    Result result;
    if (!start(relay)) return result;
    std::vector<Participant> participants;
    if (!joinParticipants(relay, participants, n)) {
        stop(relay);
        return result;
    }
    int epoll = epoll_create1(0);
    for (int i = 0; i < n; ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, participants[i].fd, &event);
    }
    std::string lineEnd = relay.framing == Framing::Raw ? "\n" : "";

    // Idle processor time.
    std::this_thread::sleep_for(300ms);
    long long before = cpuTime(relay.pid);
    std::this_thread::sleep_for(IDLE_TIME);
    result.idleCpuPercent = 100.0 * static_cast<double>(cpuTime(relay.pid) - before) / 1e9 / seconds(IDLE_TIME);

    // Fan-out latency: one text at a time, until every other participant has it.
    std::vector<double> latencies;
    long sequence = 0;
    for (int sample = 0; sample < LATENCY_SAMPLES; ++sample) {
        int sender = sample % n;
        long seq = ++sequence;
        Participant& from = participants[sender];
        from.out = makeToken(sender, seq) + lineEnd;
        auto sent = Clock::now();
        flushParticipant(from);
        auto deadline = sent + 5s;
        for (;;) {
            int have = 0;
            for (int j = 0; j < n; ++j)
                if (j != sender && participants[j].lastSender == sender && participants[j].lastSequence == seq) ++have;
            if (have == n - 1) break;
            if (Clock::now() > deadline || !pumpOnce(participants, relay.framing, epoll, 100)) {
                stop(relay);
                close(epoll);
                for (Participant& p : participants) close(p.fd);
                return result;
            }
        }
        latencies.push_back(seconds(Clock::now() - sent) * 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    result.p50Us = latencies[latencies.size() / 2];
    result.p99Us = latencies[latencies.size() * 99 / 100];

    // Throughput: everybody sends while every receiver is within the window.
    std::size_t validBefore = 0;
    for (Participant& p : participants) validBefore += p.valid;
    std::vector<std::size_t> expectedBase(n), payloadBase(n);
    std::size_t totalSent = 0;
    for (int i = 0; i < n; ++i) payloadBase[i] = participants[i].payload;
    long long busyBefore = cpuTime(relay.pid);
    auto begin = Clock::now();
    auto end = begin + THROUGHPUT_TIME;
    bool alive = true;
    while (alive && Clock::now() < end) {
        std::size_t worstLag = 0;
        for (int r = 0; r < n; ++r) {
            std::size_t expected = totalSent - participants[r].sentPayload;
            std::size_t got = participants[r].payload - payloadBase[r];
            if (expected > got) worstLag = std::max(worstLag, expected - got);
        }
        bool maySend = worstLag < WINDOW_BYTES;
        if (maySend) {
            for (int s = 0; s < n; ++s) {
                Participant& p = participants[s];
                if (!p.out.empty()) {
                    flushParticipant(p);
                    continue;
                }
                p.out = makeToken(s, ++sequence) + lineEnd;
                p.sentPayload += TOKEN_SIZE;
                totalSent += TOKEN_SIZE;
                flushParticipant(p);
            }
        }
        alive = pumpOnce(participants, relay.framing, epoll, maySend ? 0 : 10);
    }
    double elapsed = seconds(Clock::now() - begin);
    result.busyCpuPercent = 100.0 * static_cast<double>(cpuTime(relay.pid) - busyBefore) / 1e9 / elapsed;
    std::size_t validAfter = 0;
    for (Participant& p : participants) validAfter += p.valid;
    result.textsPerSecond = static_cast<double>(validAfter - validBefore) / elapsed;
    result.ok = alive;

    stop(relay);
    close(epoll);
    for (Participant& p : participants) close(p.fd);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: relay_bench <Server> <relay_floor> [N...]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::vector<int> counts;
    for (int k = 3; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
    if (counts.empty()) counts = {2, 10, 50};

    std::printf("| N | relay | fan-out p50 (µs) | fan-out p99 (µs) | texts/s delivered | busy CPU (%% of a core) "
                "| idle CPU (%% of a core) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    struct Ratios {
        int n;
        Result server, ncat, floor;
    };
    std::vector<Ratios> ratios;
    for (int n : counts) {
        Relay relays[] = {
            {"Server", Framing::ChatServer, 2500, {argv[1]}},
            {"ncat --broker", Framing::Raw, 2600, {"ncat", "--broker", "--listen", "--max-conns", "200", "127.0.0.1", "2600"}},
            {"epoll floor", Framing::Raw, 2601, {argv[2], "2601"}},
        };
        Result results[3];
        for (int k = 0; k < 3; ++k) {
            results[k] = measure(relays[k], n);
            const Result& r = results[k];
            if (!r.ok) {
                std::printf("| %d | %s | failed | | | | |\n", n, relays[k].name);
                continue;
            }
            std::printf("| %d | %s | %.0f | %.0f | %.0f | %.0f | %.4f |\n", n, relays[k].name, r.p50Us, r.p99Us,
                        r.textsPerSecond, r.busyCpuPercent, r.idleCpuPercent);
            std::fflush(stdout);
        }
        ratios.push_back({n, results[0], results[1], results[2]});
    }
    std::printf("\n| N | fan-out p50: ncat / Server | fan-out p50: Server / floor | texts/s: Server / ncat "
                "| texts/s: floor / Server |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Ratios& r : ratios) {
        if (!r.server.ok || !r.ncat.ok || !r.floor.ok) continue;
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f |\n", r.n, r.ncat.p50Us / r.server.p50Us,
                    r.server.p50Us / r.floor.p50Us, r.server.textsPerSecond / r.ncat.textsPerSecond,
                    r.floor.textsPerSecond / r.server.textsPerSecond);
    }
    return 0;
}
