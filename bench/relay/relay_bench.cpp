// Relay benchmark: Server, with its console a pipe and a pseudo-terminal, against
// the floor (relay_floor: the same protocol on one epoll thread, batching), with N
// participants on 127.0.0.1, all measured in one run, each figure the median of
// the rounds.
//
//   relay_bench <Server> <relay_floor> [--rounds R] [--windows Server.exe] [N...]
//                                                    (defaults: 3 rounds; N = 2 10 50)
//
// --windows adds the Windows build's Server.exe, run under wine (console a pipe),
// and a table of it against the Linux Server on a pipe.
//
// One measurement, for one relay and one N, in this order:
//   idle CPU        the relay's processor time over 2 s of a chat without traffic
//   back-to-back    one participant after the other sends one text, the next as soon as
//                   all N-1 others have the previous; p50/p99 of that fan-out time
//   paced           the same with one text every 10 ms, so the relay is asleep when it comes
//   deliveries/s    every participant sends bursts of texts as fast as the relay forwards, all
//                   pausing while a receiver is more than WINDOW_TEXTS behind; whole valid texts received per
//                   second, summed over the receivers; ns/text is the relay's processor time
//                   (all threads, schedstat) over that phase divided by those deliveries
//   syscalls/text   the same traffic again, with the relay's system calls counted, per text
//                   it received (deliveries / (N-1))
//   lost, malformed after the traffic stops, every text sent must reach every other participant
//   VmHWM           the relay's peak resident memory at the end
// The Server is driven only through its console (the count, then Esc) and the wire.
#include "chat_participants.h"
#include "relay_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto IDLE_TIME = 2s;
constexpr int BACK_TO_BACK_SAMPLES = 4000;   // p99 from the 40 slowest, not the 4 slowest
constexpr int PACED_SAMPLES = 500;
constexpr auto PACE = 10ms;   // ample time for the relay to sleep; 500 samples in 5 s
constexpr auto TRAFFIC_TIME = 2s;
constexpr auto SYSCALL_TIME = 1s;
constexpr auto DELIVERY_WAIT = 5s;    // longest wait for one text, and for the last ones at the end
constexpr long WINDOW_TEXTS = 1000;   // ~36 KiB of lines a receiver may lag behind
constexpr int FLOOR_PORT = 2601;

struct Relay {
    const char* name;
    Console console;
    bool isFloor;
    bool underWine = false;   // Server.exe, started by WINE_RUN
};

// The floor comes last; the Linux Server on a pipe first.
std::vector<Relay> RELAYS = {
    {"Server, console a pipe", Console::Pipe, false},
    {"Server, console a terminal", Console::Terminal, false},
    {"epoll floor", Console::None, true},
};
const Relay WINE_RELAY = {"Server.exe under wine, console a pipe", Console::Pipe, false, true};
int RELAY_COUNT = 3;
const char* windowsServer = nullptr;

struct Result {
    bool ok = false;
    double backToBackP50 = 0, backToBackP99 = 0, pacedP50 = 0, pacedP99 = 0;   // µs
    double nsPerText = 0, deliveriesPerSecond = 0, syscallsPerText = -1, idleCpuPercent = 0;
    double peakKiB = 0;
    double lost = 0, malformed = 0;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t totalDelivered(const ChatParticipants& chat) {
    std::size_t total = 0;
    for (const Participant& p : chat.members) total += p.delivered;
    return total;
}

// One text from sender; its fan-out time in µs, or -1 when it did not arrive.
double fanOut(ChatParticipants& chat, int sender) {
    auto sent = Clock::now();
    long sequence = sendTokens(chat.members[sender], 1);
    while (!deliveredToAll(chat, sender, sequence)) {
        flushOut(chat.members[sender]);
        if (Clock::now() - sent > DELIVERY_WAIT || !pump(chat, 100)) return -1;
    }
    return seconds(Clock::now() - sent) * 1e6;
}

// p50 and p99 of samples fan-outs, senders in turn, each pace apart (0: back to back).
bool measureFanOut(ChatParticipants& chat, int samples, Clock::duration pace, double* p50, double* p99) {
    std::vector<double> times;
    int n = static_cast<int>(chat.members.size());
    auto next = Clock::now();
    for (int k = 0; k < samples; ++k) {
        std::this_thread::sleep_until(next);
        next += pace;
        double time = fanOut(chat, k % n);
        if (time < 0) return false;
        times.push_back(time);
    }
    std::sort(times.begin(), times.end());
    *p50 = times[times.size() / 2];
    *p99 = times[times.size() * 99 / 100];
    return true;
}

// Everybody sends for the given time: while no receiver lags more than WINDOW_TEXTS
// behind, each sender writes a burst of texts at once (so one relay receive gets
// three), sized so that one round of bursts adds at most half a window to any
// receiver's lag. Returns false when a connection broke.
bool sendFlat(ChatParticipants& chat, Clock::duration time) {
    long others = static_cast<long>(chat.members.size()) - 1;
    long burst = std::max(1L, WINDOW_TEXTS / (2 * others));
    auto end = Clock::now() + time;
    while (Clock::now() < end) {
        long worstLag = 0;
        for (const Participant& r : chat.members) {
            long owed = 0;
            for (const Participant& s : chat.members)
                if (s.index != r.index) owed += s.sent - r.nextSequence[s.index];
            worstLag = std::max(worstLag, owed);
        }
        bool maySend = worstLag < WINDOW_TEXTS;
        if (maySend) {
            for (Participant& p : chat.members) {
                if (p.out.empty()) sendTokens(p, burst);
                else flushOut(p);
            }
        }
        if (!pump(chat, maySend ? 0 : 10)) return false;
    }
    return true;
}

// Waits until every text sent has reached every other participant (or the wait
// ends) and counts what never came.
bool countLosses(ChatParticipants& chat, Result& result) {
    auto deadline = Clock::now() + DELIVERY_WAIT;
    bool alive = true;
    for (;;) {
        long missing = 0;
        for (const Participant& r : chat.members)
            for (const Participant& s : chat.members)
                if (s.index != r.index) missing += s.sent - r.nextSequence[s.index];
        for (Participant& p : chat.members) flushOut(p);
        if (missing == 0 || !alive || Clock::now() > deadline) break;
        alive = pump(chat, 10);
    }
    long expected = 0;
    for (const Participant& s : chat.members) expected += s.sent * static_cast<long>(chat.members.size() - 1);
    std::size_t malformed = 0;
    for (const Participant& p : chat.members) malformed += p.malformed;
    result.lost = static_cast<double>(expected - static_cast<long>(totalDelivered(chat)));
    result.malformed = static_cast<double>(malformed);
    return alive;
}

bool runPhases(const RelayProcess& relay, ChatParticipants& chat, int n, Result& result) {
    std::this_thread::sleep_for(300ms);
    long long before = processorTime(relay.pid);
    std::this_thread::sleep_for(IDLE_TIME);
    result.idleCpuPercent = 100.0 * static_cast<double>(processorTime(relay.pid) - before) / 1e9 / seconds(IDLE_TIME);

    if (!measureFanOut(chat, BACK_TO_BACK_SAMPLES, 0s, &result.backToBackP50, &result.backToBackP99)) return false;
    if (!measureFanOut(chat, PACED_SAMPLES, PACE, &result.pacedP50, &result.pacedP99)) return false;

    std::size_t deliveredBefore = totalDelivered(chat);
    long long cpuBefore = processorTime(relay.pid);
    auto begin = Clock::now();
    if (!sendFlat(chat, TRAFFIC_TIME)) return false;
    double elapsed = seconds(Clock::now() - begin);
    double delivered = static_cast<double>(totalDelivered(chat) - deliveredBefore);
    result.deliveriesPerSecond = delivered / elapsed;
    result.nsPerText = static_cast<double>(processorTime(relay.pid) - cpuBefore) / std::max(delivered, 1.0);

    SyscallCount count;
    bool counting = startSyscallCount(count, relay.pid);
    deliveredBefore = totalDelivered(chat);
    if (!sendFlat(chat, SYSCALL_TIME)) return false;
    long long calls = counting ? finishSyscallCount(count) : -1;
    double received = static_cast<double>(totalDelivered(chat) - deliveredBefore) / (n - 1);
    if (calls >= 0 && received > 0) result.syscallsPerText = static_cast<double>(calls) / received;

    if (!countLosses(chat, result)) return false;
    result.peakKiB = static_cast<double>(peakMemoryKiB(relay.pid));
    return true;
}

Result measure(const Relay& kind, const char* serverPath, const char* floorPath, int n) {
    Result result;
    RelayProcess relay;
    std::vector<std::string> command;
    if (kind.isFloor) command = {floorPath, std::to_string(FLOOR_PORT), std::to_string(n)};
    else if (kind.underWine) command = {WINE_RUN, windowsServer};
    else command = {serverPath};
    if (!startRelay(relay, command, kind.console)) return result;
    ChatParticipants chat;
    bool typed = kind.isFloor || typeKeys(relay, (std::to_string(n) + "\n").c_str());
    if (typed && joinChat(chat, kind.isFloor ? FLOOR_PORT : CHAT_PORT, n)) result.ok = runPhases(relay, chat, n, result);
    // The participants leave first: a relay then ends the chat itself, and none can be
    // held up at its end by a participant that no longer reads.
    leaveChat(chat);
    stopRelay(relay);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every figure of the rounds that worked, each the median over them; lost and
// malformed are summed, so that one bad round shows.
Result combine(const std::vector<Result>& rounds) {
    Result out;
    std::vector<Result> good;
    for (const Result& r : rounds) {
        if (!r.ok) continue;
        good.push_back(r);
        out.lost += r.lost;
        out.malformed += r.malformed;
    }
    if (good.empty()) return out;
    auto pick = [&good](double Result::*field) {
        std::vector<double> values;
        for (const Result& r : good) values.push_back(r.*field);
        return median(values);
    };
    out.ok = true;
    for (double Result::*field : {&Result::backToBackP50, &Result::backToBackP99, &Result::pacedP50, &Result::pacedP99,
                                  &Result::nsPerText, &Result::deliveriesPerSecond, &Result::syscallsPerText,
                                  &Result::idleCpuPercent, &Result::peakKiB})
        out.*field = pick(field);
    return out;
}

void printTables(const std::vector<int>& counts, const std::vector<std::vector<Result>>& results, int rounds) {
    std::printf("Medians of %d rounds. Fan-out in µs; ns/text and deliveries/s under full load; "
                "idle CPU in %% of a core.\n\n", rounds);
    std::printf("| N | relay | back-to-back p50 | p99 | paced p50 | p99 | ns/text | deliveries/s | syscalls/text "
                "| idle CPU | VmHWM KiB | lost | malformed |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t c = 0; c < counts.size(); ++c) {
        for (int k = 0; k < RELAY_COUNT; ++k) {
            const Result& r = results[c][k];
            if (!r.ok) {
                std::printf("| %d | %s | failed | | | | | | | | | | |\n", counts[c], RELAYS[k].name);
                continue;
            }
            char syscalls[32] = "n/a";
            if (r.syscallsPerText >= 0) std::snprintf(syscalls, sizeof syscalls, "%.2f", r.syscallsPerText);
            std::printf("| %d | %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.2f M | %s | %.3f | %.0f | %.0f | %.0f |\n",
                        counts[c], RELAYS[k].name, r.backToBackP50, r.backToBackP99, r.pacedP50, r.pacedP99,
                        r.nsPerText, r.deliveriesPerSecond / 1e6, syscalls, r.idleCpuPercent, r.peakKiB, r.lost,
                        r.malformed);
        }
    }
    std::printf("\nServer / floor (below 1: the Server is cheaper or faster; deliveries/s: floor / Server)\n\n");
    std::printf("| N | relay | ns/text | back-to-back p50 | p99 | paced p50 | p99 | deliveries/s floor/Server |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const int floorIndex = RELAY_COUNT - 1;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const Result& floor = results[c][floorIndex];
        for (int k = 0; k < floorIndex; ++k) {
            const Result& server = results[c][k];
            if (!server.ok || !floor.ok) continue;
            std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", counts[c],
                        RELAYS[k].name, server.nsPerText / floor.nsPerText,
                        server.backToBackP50 / floor.backToBackP50, server.backToBackP99 / floor.backToBackP99,
                        server.pacedP50 / floor.pacedP50, server.pacedP99 / floor.pacedP99,
                        floor.deliveriesPerSecond / server.deliveriesPerSecond);
        }
    }
    if (!windowsServer) return;
    // wine's overhead: Server.exe against the Linux Server, both on a pipe, same run.
    std::printf("\nServer.exe under wine / Linux Server, both with the console a pipe (above 1: wine costs more or "
                "is slower; deliveries/s: Server / Server.exe)\n\n");
    std::printf("| N | ns/text | back-to-back p50 | p99 | paced p50 | p99 | deliveries/s | idle CPU %% wine / Linux |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const Result& native = results[c][0];
        const Result& wine = results[c][RELAY_COUNT - 2];
        if (!native.ok || !wine.ok) continue;
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.3f / %.3f |\n", counts[c],
                    wine.nsPerText / native.nsPerText, wine.backToBackP50 / native.backToBackP50,
                    wine.backToBackP99 / native.backToBackP99, wine.pacedP50 / native.pacedP50,
                    wine.pacedP99 / native.pacedP99, native.deliveriesPerSecond / wine.deliveriesPerSecond,
                    wine.idleCpuPercent, native.idleCpuPercent);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: relay_bench <Server> <relay_floor> [--rounds R] [--windows Server.exe] [N...]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    int rounds = 3;
    std::vector<int> counts;
    for (int k = 3; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
        else if (std::strcmp(argv[k], "--windows") == 0 && k + 1 < argc) windowsServer = argv[++k];
        else counts.push_back(std::atoi(argv[k]));
    }
    if (counts.empty()) counts = {2, 10, 50};
    if (windowsServer) {
        RELAYS.insert(RELAYS.end() - 1, WINE_RELAY);
        RELAY_COUNT = static_cast<int>(RELAYS.size());
    }
    for (int n : counts) {
        if (n < MIN_CLIENTS || n > MAX_CLIENTS) {
            std::fprintf(stderr, "relay_bench: N must be %d to %d\n", MIN_CLIENTS, MAX_CLIENTS);
            return 2;
        }
    }

    // Rounds outermost, so that a slow spell of the machine falls on every relay alike.
    std::vector<std::vector<std::vector<Result>>> all(counts.size(), std::vector<std::vector<Result>>(RELAY_COUNT));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < counts.size(); ++c) {
            for (int k = 0; k < RELAY_COUNT; ++k) {
                std::fprintf(stderr, "round %d/%d, N = %d: %s\n", round + 1, rounds, counts[c], RELAYS[k].name);
                all[c][k].push_back(measure(RELAYS[k], argv[1], argv[2], counts[c]));
            }
        }
    }
    std::vector<std::vector<Result>> results(counts.size(), std::vector<Result>(RELAY_COUNT));
    for (std::size_t c = 0; c < counts.size(); ++c)
        for (int k = 0; k < RELAY_COUNT; ++k) results[c][k] = combine(all[c][k]);
    printTables(counts, results, rounds);
    return 0;
}
