// How long one participant that does not keep up can stop a chat under a flood.
//
//   hold_bench SERVER [--seconds S] [--windows SERVER.EXE]
//
// For each kind of third participant (one that takes nothing, one byte a second,
// 8 KiB/s, 200 KiB/s) a Server with its console on a pipe holds a chat of three on
// port 2500: a talker sends 98-byte texts as fast as its socket takes them for S
// seconds (15 by default), a reader takes everything at once, and the third takes
// what its kind does through a 4 KiB receive window. Printed per kind: the longest
// time the reader received nothing while the flood ran, when the third one's
// departure reached the reader (from the start of the flood), and the flooded bytes
// the reader and (if it stayed) the third one still had not got 60 s after the talker
// stopped: a relay that loses nothing and is not held has none left by then. With
// --windows the same for Server.exe under wine.
#include "chat_participants.h"
#include "relay_process.h"

#include "chat_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int SMALL_WINDOW = 4096;
constexpr std::size_t TEXT_SIZE = 98;

struct HolderKind {
    const char* name;
    std::size_t bytesPerSecond;   // 0: takes nothing
};

const HolderKind KINDS[] = {
    {"takes nothing", 0},
    {"1 byte/s", 1},
    {"8 KiB/s", 8 * 1024},
    {"200 KiB/s", 200 * 1024},
};

double secondsSince(Clock::time_point start, Clock::time_point then) {
    return std::chrono::duration<double>(then - start).count();
}

// Blocks until the roster's line feeds are in (one per other participant).
bool readRoster(int fd, int others) {
    int lineFeeds = 0;
    char buffer[ROSTER_MAX_LENGTH];
    while (lineFeeds < others) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        for (ssize_t k = 0; k < got; ++k) lineFeeds += buffer[k] == '\n';
    }
    return true;
}

// Reads what comes on fd until told to stop or the connection ends, at most
// bytesPerSecond (0: as fast as it comes), counting the flooded bytes ('x').
struct Receiver {
    int fd = -1;
    std::size_t bytesPerSecond = 0;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> flooded{0};
    std::atomic<bool> ended{false};
    // Filled by the reader only (read after join).
    double longestGap = 0;               // seconds without a byte while the flood ran
    Clock::time_point departureSeen{};   // the line "2\n" came
    Clock::time_point floodStart{};
    std::atomic<bool> flooding{false};

    void run() {
        char buffer[64 * 1024];
        std::size_t taken = 0;
        Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        bool lineStart = true;
        bool digitTwoLine = false;
        while (!stop.load()) {
            pollfd watch{fd, POLLIN, 0};
            int ready = poll(&watch, 1, 50);
            Clock::time_point now = Clock::now();
            if (flooding.load()) longestGap = std::max(longestGap, secondsSince(std::max(last, floodStart), now));
            if (ready <= 0) continue;
            std::size_t room = sizeof buffer;
            if (bytesPerSecond > 0 && bytesPerSecond < room) room = std::max<std::size_t>(1, bytesPerSecond / 10);
            ssize_t got = recv(fd, buffer, room, 0);
            if (got <= 0) {
                ended = true;
                return;
            }
            last = Clock::now();
            std::size_t x = 0;
            for (ssize_t k = 0; k < got; ++k) {
                char c = buffer[k];
                x += c == 'x';
                // "2\n" as a whole line: the third participant's departure.
                if (c == '\n' && digitTwoLine && departureSeen == Clock::time_point{}) departureSeen = last;
                digitTwoLine = lineStart && c == '2';
                lineStart = c == '\n';
            }
            flooded += x;
            taken += static_cast<std::size_t>(got);
            if (bytesPerSecond > 0)
                std::this_thread::sleep_until(start + std::chrono::microseconds(taken * 1'000'000 / bytesPerSecond));
        }
    }
};

struct Result {
    bool ran = false;
    double longestGap = 0;
    double departure = -1;         // seconds from the flood's start; -1: never
    long long readerMissed = 0;    // 60 s after the flood
    long long holderMissed = -1;   // -1: dropped or not reading, so nothing is owed to it
};

Result measure(const std::vector<std::string>& command, const HolderKind& kind, std::chrono::seconds floodTime) {
    Result result;
    RelayProcess relay;
    if (!startRelay(relay, command, Console::Pipe)) return result;
    typeKeys(relay, "3\n");
    int talker = connectTo(CHAT_PORT, 0);
    send(talker, "talker", 6, MSG_NOSIGNAL);
    int reader = connectTo(CHAT_PORT, 0);
    send(reader, "reader", 6, MSG_NOSIGNAL);
    int holder = connectTo(CHAT_PORT, SMALL_WINDOW);
    send(holder, "holder", 6, MSG_NOSIGNAL);
    if (talker < 0 || reader < 0 || holder < 0 || !readRoster(talker, 2) || !readRoster(reader, 2) ||
        !readRoster(holder, 2)) {
        stopRelay(relay);
        return result;
    }

    Receiver readerSide;
    readerSide.fd = reader;
    Receiver holderSide;
    holderSide.fd = holder;
    holderSide.bytesPerSecond = kind.bytesPerSecond;
    std::thread readerThread([&] { readerSide.run(); });
    std::thread holderThread;
    if (kind.bytesPerSecond > 0) holderThread = std::thread([&] { holderSide.run(); });

    readerSide.floodStart = Clock::now();
    readerSide.flooding = true;
    std::atomic<bool> flooding{true};
    std::atomic<std::size_t> sent{0};
    std::thread talkerThread([&] {
        std::string text(TEXT_SIZE, 'x');
        while (flooding.load()) {
            pollfd watch{talker, POLLOUT, 0};
            if (poll(&watch, 1, 50) <= 0) continue;
            if (send(talker, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return;
            sent += text.size();
        }
    });
    std::this_thread::sleep_for(floodTime);
    flooding = false;
    talkerThread.join();
    readerSide.flooding = false;
    // Everything sent is owed to the reader, and to the third one if it is still in.
    auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline && readerSide.flooded.load() < sent.load()) std::this_thread::sleep_for(20ms);
    bool holderIn = readerSide.departureSeen == Clock::time_point{};
    if (holderIn && kind.bytesPerSecond >= SMALL_WINDOW)
        while (Clock::now() < deadline && holderSide.flooded.load() < sent.load()) std::this_thread::sleep_for(20ms);

    readerSide.stop = true;
    holderSide.stop = true;
    readerThread.join();
    if (holderThread.joinable()) holderThread.join();
    result.ran = true;
    result.longestGap = readerSide.longestGap;
    result.departure = holderIn ? -1 : secondsSince(readerSide.floodStart, readerSide.departureSeen);
    result.readerMissed = static_cast<long long>(sent.load()) - static_cast<long long>(readerSide.flooded.load());
    if (holderIn && kind.bytesPerSecond >= SMALL_WINDOW)
        result.holderMissed = static_cast<long long>(sent.load()) - static_cast<long long>(holderSide.flooded.load());
    close(talker);
    close(reader);
    close(holder);
    stopRelay(relay);
    return result;
}

void printTable(const char* relayName, const std::vector<std::string>& command, std::chrono::seconds floodTime) {
    std::printf("\n%s, a flood of %lld s:\n\n", relayName, static_cast<long long>(floodTime.count()));
    std::printf(
        "| third participant | others' longest wait s | its departure at s | bytes the reader missed | bytes it missed |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const HolderKind& kind : KINDS) {
        std::fprintf(stderr, "%s: %s\n", relayName, kind.name);
        Result r = measure(command, kind, floodTime);
        if (!r.ran) {
            std::printf("| %s | (the chat did not start) | | | |\n", kind.name);
            continue;
        }
        char departure[32] = "never";
        if (r.departure >= 0) std::snprintf(departure, sizeof departure, "%.1f", r.departure);
        char holderMissed[32] = "(dropped)";
        if (r.departure < 0) std::snprintf(holderMissed, sizeof holderMissed, "%lld", r.holderMissed);
        if (r.departure < 0 && r.holderMissed < 0) std::snprintf(holderMissed, sizeof holderMissed, "(not read)");
        std::printf("| %s | %.1f | %s | %lld | %s |\n", kind.name, r.longestGap, departure, r.readerMissed,
                    holderMissed);
        std::fflush(stdout);
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SERVER [--seconds S] [--windows SERVER.EXE]\n", argv[0]);
        return 2;
    }
    std::chrono::seconds floodTime = 15s;
    const char* windowsServer = nullptr;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--seconds") == 0 && k + 1 < argc)
            floodTime = std::chrono::seconds(std::atoi(argv[++k]));
        else if (std::strcmp(argv[k], "--windows") == 0 && k + 1 < argc)
            windowsServer = argv[++k];
    }
    printTable("Server", {argv[1]}, floodTime);
    if (windowsServer) printTable("Server.exe under wine", {WINE_RUN, windowsServer}, floodTime);
    return 0;
}
