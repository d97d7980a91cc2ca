// Relay benchmark: Server, with its console a pipe and a pseudo-terminal, against
// the floor (relay_floor: the same protocol on one epoll thread, batching), with N
// participants on 127.0.0.1, all measured in one run, each figure the median of
// the rounds.
//
//   relay_bench <Server> <relay_floor> [--rounds R] [--before Server] [--windows Server.exe] [N...]
//                                                    (defaults: 5 rounds; N = 2 10 50)
//
// --before adds another build of Server (the one before a change), on a pipe and a
// terminal, each beside a floor of its own in the same rounds, and a table of the
// Server against it, round by round.
//
// --windows adds the Windows build's Server.exe, run under wine (console a pipe),
// and a table of it against the Linux Server on a pipe. Its system calls are those
// of its own Linux process, all threads: every Winsock call, wait and console write
// is at least one there (a call into the wineserver is a write and a read on its
// socket); the wineserver's own work is not counted, in calls or processor time.
//
// Each Server runs beside a floor of its own, both with their participants, and the
// two are measured in turns, a sample or a short slice at a time: a slow spell of
// this shared machine then falls on both alike, and each Server / floor figure is
// the median over the rounds of the ratio of such a pair.
//
// One measurement, for one pair and one N, in this order:
//   idle CPU        each relay's processor time over the same 2 s without traffic
//   back-to-back    one participant after the other sends one text, the next as soon as
//                   all N-1 others have the previous; p50/p99 of that fan-out time
//   paced           the same with one text every 10 ms, so the relay is asleep when it comes
//   deliveries/s    every participant sends bursts of texts as fast as the relay forwards, all
//                   pausing while a receiver is more than WINDOW_TEXTS behind; whole valid texts received per
//                   second, summed over the receivers; ns/text is the relay's processor time
//                   (all threads, schedstat) over that phase divided by those deliveries. The
//                   two relays take turns in slices, each slice ending once all it relayed arrived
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
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto IDLE_TIME = 2s;
constexpr int BACK_TO_BACK_SAMPLES = 4000;   // per relay; p99 from the 40 slowest, not the 4 slowest
constexpr int PACED_SAMPLES = 1000;          // p99 from the 10 slowest
constexpr auto PACE = 10ms;                  // per relay, ample time for it to sleep; the pair's 2000 samples in 10 s
constexpr auto TRAFFIC_SLICE = 250ms;        // one turn of a relay under full load
constexpr int TRAFFIC_SLICES = 8;            // 2 s per relay
constexpr auto SYSCALL_TIME = 1s;
constexpr auto DELIVERY_WAIT = 5s;    // longest wait for one text, and for the last ones at the end
constexpr long WINDOW_TEXTS = 1000;   // ~36 KiB of lines a receiver may lag behind
constexpr int FLOOR_PORT = 2601;

struct Relay {
    const char* name;
    Console console;
    bool underWine = false;       // Server.exe, started by WINE_RUN
    const char* path = nullptr;   // another build than the Server of the command line (--before)
};

// The Linux Server on a pipe first; each runs beside a floor of its own.
std::vector<Relay> SERVERS = {
    {"Server, console a pipe", Console::Pipe},
    {"Server, console a terminal", Console::Terminal},
};
const Relay WINE_SERVER = {"Server.exe under wine, console a pipe", Console::Pipe, true};
const char* windowsServer = nullptr;
const char* beforeServer = nullptr;

struct Result {
    bool ok = false;
    double backToBackP50 = 0, backToBackP99 = 0, pacedP50 = 0, pacedP99 = 0;   // µs
    double nsPerText = 0, deliveriesPerSecond = 0, syscallsPerText = -1, idleCpuPercent = 0;
    double peakKiB = 0;
    double lost = 0, malformed = 0;
};

// The figures compared between a Server and its floor, and their ratios taken.
constexpr double Result::*COMPARED[] = {&Result::nsPerText, &Result::backToBackP50, &Result::backToBackP99,
                                        &Result::pacedP50,  &Result::pacedP99,      &Result::deliveriesPerSecond};
constexpr int COMPARED_COUNT = static_cast<int>(std::size(COMPARED));

// One relay under test: its process, its participants and what was measured.
struct RelayUnderTest {
    RelayProcess process;
    ChatParticipants chat;
    Result result;
};

// A Server and the floor beside it, measured in turns.
struct PairResult {
    Result server, floor;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t totalDelivered(const ChatParticipants& chat) {
    std::size_t total = 0;
    for (const Participant& p : chat.members) total += p.delivered;
    return total;
}

// The texts sent to receiver that it has not had yet.
long textsOwedTo(const ChatParticipants& chat, const Participant& receiver) {
    long owed = 0;
    for (const Participant& s : chat.members)
        if (s.index != receiver.index) owed += s.sent - receiver.nextSequence[s.index];
    return owed;
}

long textsOwed(const ChatParticipants& chat) {
    long owed = 0;
    for (const Participant& r : chat.members) owed += textsOwedTo(chat, r);
    return owed;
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

void percentiles(std::vector<double> times, double* p50, double* p99) {
    std::sort(times.begin(), times.end());
    *p50 = times[times.size() / 2];
    *p99 = times[times.size() * 99 / 100];
}

// p50 and p99 of samples fan-outs per relay, the two relays in turns and their
// senders in turn, each pace apart per relay (0: back to back).
bool measureFanOut(RelayUnderTest* pair[2], int samples, Clock::duration pace, double Result::*p50,
                   double Result::*p99) {
    std::vector<double> times[2];
    auto next = Clock::now();
    for (int k = 0; k < samples; ++k) {
        for (int r = 0; r < 2; ++r) {
            std::this_thread::sleep_until(next);
            next += pace / 2;
            ChatParticipants& chat = pair[r]->chat;
            double time = fanOut(chat, k % static_cast<int>(chat.members.size()));
            if (time < 0) return false;
            times[r].push_back(time);
        }
    }
    for (int r = 0; r < 2; ++r) percentiles(times[r], &(pair[r]->result.*p50), &(pair[r]->result.*p99));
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
        for (const Participant& r : chat.members) worstLag = std::max(worstLag, textsOwedTo(chat, r));
        bool maySend = worstLag < WINDOW_TEXTS;
        if (maySend) {
            for (Participant& p : chat.members) {
                if (p.out.empty())
                    sendTokens(p, burst);
                else
                    flushOut(p);
            }
        }
        if (!pump(chat, maySend ? 0 : 10)) return false;
    }
    return true;
}

// Waits until every text sent has reached every other participant, or DELIVERY_WAIT
// has passed; false when a connection broke.
bool waitForDeliveries(ChatParticipants& chat) {
    auto deadline = Clock::now() + DELIVERY_WAIT;
    for (;;) {
        for (Participant& p : chat.members) flushOut(p);
        if (textsOwed(chat) == 0 || Clock::now() > deadline) return true;
        if (!pump(chat, 10)) return false;
    }
}

// Full load in turns: each relay in its slice, which ends once everything it was
// sent has arrived, so that no relay works in the other's slice. ns/text and
// deliveries/s over all slices of a relay.
bool measureTraffic(RelayUnderTest* pair[2]) {
    double cpu[2] = {}, delivered[2] = {}, elapsed[2] = {};
    for (int slice = 0; slice < TRAFFIC_SLICES; ++slice) {
        for (int r = 0; r < 2; ++r) {
            RelayUnderTest& relay = *pair[r];
            std::size_t deliveredBefore = totalDelivered(relay.chat);
            long long cpuBefore = processorTime(relay.process.pid);
            auto begin = Clock::now();
            if (!sendFlat(relay.chat, TRAFFIC_SLICE) || !waitForDeliveries(relay.chat)) return false;
            elapsed[r] += seconds(Clock::now() - begin);
            cpu[r] += static_cast<double>(processorTime(relay.process.pid) - cpuBefore);
            delivered[r] += static_cast<double>(totalDelivered(relay.chat) - deliveredBefore);
        }
    }
    for (int r = 0; r < 2; ++r) {
        pair[r]->result.deliveriesPerSecond = delivered[r] / elapsed[r];
        pair[r]->result.nsPerText = cpu[r] / std::max(delivered[r], 1.0);
    }
    return true;
}

// The same traffic again with the relay's system calls counted, per text it received.
bool countSyscalls(RelayUnderTest& relay, int n) {
    SyscallCount count;
    bool counting = startSyscallCount(count, relay.process.pid);
    std::size_t deliveredBefore = totalDelivered(relay.chat);
    if (!sendFlat(relay.chat, SYSCALL_TIME)) return false;
    long long calls = counting ? finishSyscallCount(count) : -1;
    double received = static_cast<double>(totalDelivered(relay.chat) - deliveredBefore) / (n - 1);
    if (calls >= 0 && received > 0) relay.result.syscallsPerText = static_cast<double>(calls) / received;
    return true;
}

// Waits for what is still owed and counts what never came.
bool countLosses(RelayUnderTest& relay) {
    ChatParticipants& chat = relay.chat;
    bool alive = waitForDeliveries(chat);
    long expected = 0;
    for (const Participant& s : chat.members) expected += s.sent * static_cast<long>(chat.members.size() - 1);
    std::size_t malformed = 0;
    for (const Participant& p : chat.members) malformed += p.malformed;
    relay.result.lost = static_cast<double>(expected - static_cast<long>(totalDelivered(chat)));
    relay.result.malformed = static_cast<double>(malformed);
    return alive;
}

bool runPhases(RelayUnderTest* pair[2], int n) {
    std::this_thread::sleep_for(300ms);
    long long before[2];
    for (int r = 0; r < 2; ++r) before[r] = processorTime(pair[r]->process.pid);
    std::this_thread::sleep_for(IDLE_TIME);
    for (int r = 0; r < 2; ++r)
        pair[r]->result.idleCpuPercent = 100.0 * static_cast<double>(processorTime(pair[r]->process.pid) - before[r]) /
                                         1e9 / seconds(IDLE_TIME);

    if (!measureFanOut(pair, BACK_TO_BACK_SAMPLES, 0s, &Result::backToBackP50, &Result::backToBackP99)) return false;
    if (!measureFanOut(pair, PACED_SAMPLES, PACE, &Result::pacedP50, &Result::pacedP99)) return false;
    if (!measureTraffic(pair)) return false;
    for (int r = 0; r < 2; ++r) {
        RelayUnderTest& relay = *pair[r];
        if (!countSyscalls(relay, n) || !countLosses(relay)) return false;
        relay.result.peakKiB = static_cast<double>(peakMemoryKiB(relay.process.pid));
    }
    return true;
}

bool startServer(RelayUnderTest& relay, const Relay& kind, const char* serverPath, int n) {
    std::vector<std::string> command = kind.underWine ? std::vector<std::string>{WINE_RUN, windowsServer}
                                                      : std::vector<std::string>{kind.path ? kind.path : serverPath};
    return startRelay(relay.process, command, kind.console) &&
           typeKeys(relay.process, (std::to_string(n) + "\n").c_str()) && joinChat(relay.chat, CHAT_PORT, n);
}

bool startFloor(RelayUnderTest& relay, const char* floorPath, int n) {
    return startRelay(relay.process, {floorPath, std::to_string(FLOOR_PORT), std::to_string(n)}, Console::None) &&
           joinChat(relay.chat, FLOOR_PORT, n);
}

// The participants leave first: a relay then ends the chat itself, and none can be
// held up at its end by a participant that no longer reads.
void stop(RelayUnderTest& relay) {
    leaveChat(relay.chat);
    stopRelay(relay.process);
}

PairResult measure(const Relay& kind, const char* serverPath, const char* floorPath, int n) {
    RelayUnderTest server, floor;
    RelayUnderTest* pair[2] = {&server, &floor};
    bool ok = startServer(server, kind, serverPath, n) && startFloor(floor, floorPath, n) && runPhases(pair, n);
    server.result.ok = floor.result.ok = ok;
    stop(server);
    stop(floor);
    return {server.result, floor.result};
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
    for (double Result::*field :
         {&Result::backToBackP50, &Result::backToBackP99, &Result::pacedP50, &Result::pacedP99, &Result::nsPerText,
          &Result::deliveriesPerSecond, &Result::syscallsPerText, &Result::idleCpuPercent, &Result::peakKiB})
        out.*field = pick(field);
    return out;
}

// A ratio over the rounds: its median and its range.
struct Spread {
    double median, min, max;
};

Spread spread(const std::vector<double>& values) {
    return {median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// Per compared figure, over the rounds in which both worked, Server / the other
// relay of the round (for deliveries/s the other / Server, so that below 1 is the
// Server's side throughout); empty when no round worked.
std::vector<Spread> roundRatios(const std::vector<std::pair<Result, Result>>& rounds) {
    std::vector<Spread> ratios;
    std::vector<std::vector<double>> values(COMPARED_COUNT);
    for (const auto& [server, other] : rounds) {
        if (!server.ok || !other.ok) continue;
        for (int f = 0; f < COMPARED_COUNT; ++f) {
            double s = server.*COMPARED[f], o = other.*COMPARED[f];
            values[f].push_back(COMPARED[f] == &Result::deliveriesPerSecond ? o / s : s / o);
        }
    }
    if (values[0].empty()) return ratios;
    for (const std::vector<double>& v : values) ratios.push_back(spread(v));
    return ratios;
}

std::vector<Spread> pairedRatios(const std::vector<PairResult>& rounds) {
    std::vector<std::pair<Result, Result>> pairs;
    for (const PairResult& pair : rounds) pairs.emplace_back(pair.server, pair.floor);
    return roundRatios(pairs);
}

void printRatioRow(int n, const char* name, const std::vector<Spread>& ratios) {
    if (ratios.empty()) return;
    std::printf("| %d | %s |", n, name);
    for (const Spread& r : ratios) std::printf(" %.2f [%.2f–%.2f] |", r.median, r.min, r.max);
    std::printf("\n");
}

void printRow(int n, const char* name, const Result& r) {
    if (!r.ok) {
        std::printf("| %d | %s | failed | | | | | | | | | | |\n", n, name);
        return;
    }
    char syscalls[32] = "n/a";
    if (r.syscallsPerText >= 0) std::snprintf(syscalls, sizeof syscalls, "%.2f", r.syscallsPerText);
    std::printf("| %d | %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.2f M | %s | %.3f | %.0f | %.0f | %.0f |\n", n, name,
                r.backToBackP50, r.backToBackP99, r.pacedP50, r.pacedP99, r.nsPerText, r.deliveriesPerSecond / 1e6,
                syscalls, r.idleCpuPercent, r.peakKiB, r.lost, r.malformed);
}

// all[c][k]: the rounds of Server k beside its floor at counts[c].
void printTables(const std::vector<int>& counts, const std::vector<std::vector<std::vector<PairResult>>>& all,
                 int rounds) {
    std::printf(
        "Medians of %d rounds. Fan-out in µs; ns/text and deliveries/s under full load; "
        "idle CPU in %% of a core. The floor's row: every floor of the run at that N.\n\n",
        rounds);
    std::printf(
        "| N | relay | back-to-back p50 | p99 | paced p50 | p99 | ns/text | deliveries/s | syscalls/text "
        "| idle CPU | VmHWM KiB | lost | malformed |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    const int serverCount = static_cast<int>(SERVERS.size());
    std::vector<std::vector<Result>> servers(counts.size(), std::vector<Result>(SERVERS.size()));
    for (std::size_t c = 0; c < counts.size(); ++c) {
        std::vector<Result> floors;
        for (int k = 0; k < serverCount; ++k) {
            std::vector<Result> ofServer;
            for (const PairResult& pair : all[c][k]) {
                ofServer.push_back(pair.server);
                floors.push_back(pair.floor);
            }
            servers[c][k] = combine(ofServer);
            printRow(counts[c], SERVERS[k].name, servers[c][k]);
        }
        printRow(counts[c], "epoll floor", combine(floors));
    }
    std::printf(
        "\nServer / the floor beside it, the median of the rounds' ratios [their range] (below 1: the Server is "
        "cheaper or faster; deliveries/s: floor / Server)\n\n");
    std::printf("| N | relay | ns/text | back-to-back p50 | p99 | paced p50 | p99 | deliveries/s floor/Server |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (std::size_t c = 0; c < counts.size(); ++c) {
        for (int k = 0; k < serverCount; ++k) printRatioRow(counts[c], SERVERS[k].name, pairedRatios(all[c][k]));
    }
    if (beforeServer) {
        // SERVERS: the two consoles of this Server, then the same two of the build before.
        std::printf(
            "\nServer / the Server before, both in the same round, the median of the rounds' ratios [their "
            "range] (below 1: cheaper or faster now; deliveries/s: before / now)\n\n");
        std::printf("| N | console | ns/text | back-to-back p50 | p99 | paced p50 | p99 | deliveries/s before/now |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (std::size_t c = 0; c < counts.size(); ++c) {
            for (int k = 0; k < 2; ++k) {
                std::vector<std::pair<Result, Result>> nowAndBefore;
                for (std::size_t r = 0; r < all[c][k].size(); ++r)
                    nowAndBefore.emplace_back(all[c][k][r].server, all[c][k + 2][r].server);
                printRatioRow(counts[c], k == 0 ? "a pipe" : "a terminal", roundRatios(nowAndBefore));
            }
        }
    }
    if (!windowsServer) return;
    // wine's overhead: Server.exe against the Linux Server, both on a pipe, same run.
    std::printf(
        "\nServer.exe under wine / Linux Server, both with the console a pipe (above 1: wine costs more or "
        "is slower; deliveries/s: Server / Server.exe)\n\n");
    std::printf(
        "| N | ns/text | system calls/text | back-to-back p50 | p99 | paced p50 | p99 | deliveries/s "
        "| idle CPU %% wine / Linux |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const Result& native = servers[c][0];
        const Result& wine = servers[c][serverCount - 1];
        if (!native.ok || !wine.ok) continue;
        char calls[32] = "n/a";
        if (wine.syscallsPerText >= 0 && native.syscallsPerText > 0)
            std::snprintf(calls, sizeof calls, "%.2f", wine.syscallsPerText / native.syscallsPerText);
        std::printf("| %d | %.2f | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.3f / %.3f |\n", counts[c],
                    wine.nsPerText / native.nsPerText, calls, wine.backToBackP50 / native.backToBackP50,
                    wine.backToBackP99 / native.backToBackP99, wine.pacedP50 / native.pacedP50,
                    wine.pacedP99 / native.pacedP99, native.deliveriesPerSecond / wine.deliveriesPerSecond,
                    wine.idleCpuPercent, native.idleCpuPercent);
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: relay_bench <Server> <relay_floor> [--rounds R] [--before Server] [--windows Server.exe] "
                     "[N...]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    int rounds = 5;
    std::vector<int> counts;
    for (int k = 3; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++k]));
        else if (std::strcmp(argv[k], "--before") == 0 && k + 1 < argc)
            beforeServer = argv[++k];
        else if (std::strcmp(argv[k], "--windows") == 0 && k + 1 < argc)
            windowsServer = argv[++k];
        else
            counts.push_back(std::atoi(argv[k]));
    }
    if (counts.empty()) counts = {2, 10, 50};
    if (beforeServer) {
        SERVERS.push_back({"Server before, console a pipe", Console::Pipe, false, beforeServer});
        SERVERS.push_back({"Server before, console a terminal", Console::Terminal, false, beforeServer});
    }
    if (windowsServer) SERVERS.push_back(WINE_SERVER);
    for (int n : counts) {
        if (n < MIN_CLIENTS || n > MAX_CLIENTS) {
            std::fprintf(stderr, "relay_bench: N must be %d to %d\n", MIN_CLIENTS, MAX_CLIENTS);
            return 2;
        }
    }

    // Rounds outermost, so that a slow spell of the machine falls on every relay alike.
    std::vector<std::vector<std::vector<PairResult>>> all(counts.size(),
                                                          std::vector<std::vector<PairResult>>(SERVERS.size()));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < counts.size(); ++c) {
            for (std::size_t k = 0; k < SERVERS.size(); ++k) {
                std::fprintf(stderr, "round %d/%d, N = %d: %s beside the floor\n", round + 1, rounds, counts[c],
                             SERVERS[k].name);
                all[c][k].push_back(measure(SERVERS[k], argv[1], argv[2], counts[c]));
            }
        }
    }
    printTables(counts, all, rounds);
    return 0;
}
