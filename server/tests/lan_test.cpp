// The real Server (or Server.exe under wine) in a network namespace of its own,
// reached from this one across a veth pair, as on a LAN. scripts/server-netns-test.sh
// makes both namespaces, starts the server and runs one case of this program with
// the server's address in CHAT_LAN_SERVER:
//   NoNameServer.*    the server's name server cannot be reached ("Server 30")
//   DiscoveryFlood.*  requests from a thousand forged addresses ("Server 2"); the
//                     veth end of this namespace in CHAT_LAN_INTERFACE
// Each case prints its figures (docs/server.md, docs/discovery.md).
#include "chat_protocol.h"
#include "discovery_responder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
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

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::uint32_t serverAddress() {
    const char* text = std::getenv("CHAT_LAN_SERVER");
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1) return 0;
    return address.s_addr;
}

// A plain TCP participant, as `nc` is one.
class Participant {
public:
    explicit Participant(std::uint32_t address) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(CHAT_PORT);
        server.sin_addr.s_addr = address;
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            ::close(socket_);
            socket_ = -1;
        }
        int on = 1;
        if (socket_ >= 0) ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Participant() {
        if (socket_ >= 0) ::close(socket_);
    }
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

    bool connected() const { return socket_ >= 0; }
    void send(const std::string& bytes) { ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The next `expected.size()` bytes by the deadline, or what came until then.
    std::string receive(std::size_t size, Clock::time_point deadline) {
        std::string got;
        while (got.size() < size) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry{socket_, POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
            char buffer[4096];
            long n = ::recv(socket_, buffer, std::min(sizeof buffer, size - got.size()), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int socket_ = -1;
};

std::string rosterFor(int index, const std::vector<std::string>& nicknames) {
    std::string roster = std::to_string(index) + " ";
    for (int j = 0; j < static_cast<int>(nicknames.size()); ++j)
        if (j != index) roster += nicknames[j] + "\n";
    return roster;
}

// How long the test waits for every roster: CHAT_LAN_WAIT_S, or long enough for a
// loaded machine (a server that waits out the resolver takes minutes).
std::chrono::seconds rosterWait() {
    const char* text = std::getenv("CHAT_LAN_WAIT_S");
    int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

TEST(NoNameServer, ThirtyParticipantsAreRegisteredSoonAfterTheLastConnects) {
    const std::uint32_t address = serverAddress();
    ASSERT_NE(address, 0u) << "CHAT_LAN_SERVER names no IPv4 address";
    constexpr int COUNT = 30;
    std::vector<std::string> nicknames;
    std::vector<std::unique_ptr<Participant>> participants;
    for (int i = 0; i < COUNT; ++i) {
        nicknames.push_back("pupil" + std::to_string(i + 1));
        participants.push_back(std::make_unique<Participant>(address));
        ASSERT_TRUE(participants.back()->connected()) << "participant " << i;
        participants.back()->send(nicknames.back());
    }
    const Clock::time_point lastConnected = Clock::now();
    const Clock::time_point deadline = lastConnected + rosterWait();
    for (int i = 0; i < COUNT; ++i) {
        const std::string expected = rosterFor(i, nicknames);
        // In the order they connected: the roster's index is the connection's place.
        ASSERT_EQ(participants[i]->receive(expected.size(), deadline), expected) << "the roster of participant " << i;
    }
    const double seconds = secondsBetween(lastConnected, Clock::now());
    std::printf("%d participants registered %.2f s after the last one connected\n", COUNT, seconds);
    EXPECT_LT(seconds, 3.0) << "no name server: a look-up may hold up registration for about a second, no more";
}

// ---- Discovery under a flood of forged requests ----

constexpr int FLOOD_ADDRESSES = 1000;
constexpr std::uint32_t FLOOD_BASE = 0xC6120000;   // 198.18.0.0: a benchmarking range, routed nowhere
constexpr auto FLOOD_TIME = 6s;
const std::string REQUEST = "LANCHAT?1" + std::string(22, ' ') + "\n";

std::uint16_t ipChecksum(const void* header, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k + 1 < length; k += 2) sum += static_cast<std::uint32_t>(bytes[k] << 8 | bytes[k + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<std::uint16_t>(~sum));
}

// Forged requests a second: CHAT_LAN_FLOOD_RATE, 0 for as fast as a raw socket
// takes them. By default a rate that a loaded machine's sanitized Server still reads
// in full, so that no request of the real Client is lost in the kernel.
long floodRate() {
    const char* text = std::getenv("CHAT_LAN_FLOOD_RATE");
    return text ? std::atol(text) : 50'000;
}

// Sends requests from the forged addresses, one after the other, at floodRate(),
// until stop; returns how many went out.
long flood(std::uint32_t server, const std::atomic<bool>& stop) {
    int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (raw < 0) return -1;
    struct Packet {
        iphdr ip;
        udphdr udp;
        char payload[64];
    } packet{};
    const std::size_t length = sizeof(iphdr) + sizeof(udphdr) + REQUEST.size();
    packet.ip.version = 4;
    packet.ip.ihl = 5;
    packet.ip.ttl = 64;
    packet.ip.protocol = IPPROTO_UDP;
    packet.ip.tot_len = htons(static_cast<std::uint16_t>(length));
    packet.ip.daddr = server;
    packet.udp.dest = htons(CHAT_PORT);
    packet.udp.len = htons(static_cast<std::uint16_t>(sizeof(udphdr) + REQUEST.size()));
    std::memcpy(packet.payload, REQUEST.data(), REQUEST.size());   // UDP checksum 0: none
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = server;
    const long rate = floodRate();
    const Clock::time_point start = Clock::now();
    long sent = 0;
    for (std::uint32_t k = 0; !stop.load(std::memory_order_relaxed); ++k) {
        // In steps of a millisecond's requests.
        if (rate > 0 && k % (rate / 1000 + 1) == 0)
            std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * k / rate));
        packet.ip.saddr = htonl(FLOOD_BASE + k % FLOOD_ADDRESSES);
        packet.udp.source = htons(static_cast<std::uint16_t>(1024 + k % 50000));
        packet.ip.check = 0;
        packet.ip.check = ipChecksum(&packet.ip, sizeof(iphdr));
        if (::sendto(raw, &packet, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) ++sent;
    }
    ::close(raw);
    return sent;
}

// Counts the server's UDP datagrams from port 2500 that reach this namespace's end
// of the veth pair: the answers to the forged addresses (routed here) and to the
// real Client, all the server sent.
class AnswerCounter {
public:
    explicit AnswerCounter(std::uint32_t server) : server_(server) {
        const char* interface = std::getenv("CHAT_LAN_INTERFACE");
        socket_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        sockaddr_ll bound{};
        bound.sll_family = AF_PACKET;
        bound.sll_protocol = htons(ETH_P_IP);
        bound.sll_ifindex = interface ? static_cast<int>(if_nametoindex(interface)) : 0;
        if (socket_ >= 0 && bound.sll_ifindex != 0) ::bind(socket_, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
        if (socket_ >= 0 && bound.sll_ifindex != 0) thread_ = std::thread([this] { count(); });
    }
    ~AnswerCounter() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (socket_ >= 0) ::close(socket_);
    }
    bool counting() const { return thread_.joinable(); }
    long answers() const { return answers_.load(); }

private:
    void count() {
        while (!stop_.load()) {
            pollfd entry{socket_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            unsigned char frame[256];
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            long n = ::recvfrom(socket_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < static_cast<long>(sizeof(iphdr) + sizeof(udphdr)) || from.sll_pkttype == PACKET_OUTGOING) continue;
            iphdr ip;
            udphdr udp;
            std::memcpy(&ip, frame, sizeof ip);
            std::memcpy(&udp, frame + ip.ihl * 4, sizeof udp);
            if (ip.protocol == IPPROTO_UDP && ip.saddr == server_ && udp.source == htons(CHAT_PORT)) ++answers_;
        }
    }

    std::uint32_t server_;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> answers_{0};
    std::thread thread_;
};

// One chat line from `from` to `to` and back the other way: the round trip.
double roundTripMs(Participant& from, Participant& to, int fromIndex, int toIndex) {
    const Clock::time_point start = Clock::now();
    from.send("x");
    const std::string there = std::to_string(fromIndex) + ":x\n";
    if (to.receive(there.size(), start + 10s) != there) return -1;
    to.send("y");
    const std::string back = std::to_string(toIndex) + ":y\n";
    if (from.receive(back.size(), start + 10s) != back) return -1;
    return secondsBetween(start, Clock::now()) * 1000;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

TEST(DiscoveryFlood, AnswersStayBoundedAndTheRealClientAndTheChatGoOn) {
    const std::uint32_t address = serverAddress();
    ASSERT_NE(address, 0u) << "CHAT_LAN_SERVER names no IPv4 address";
    Participant amber(address);
    amber.send("amber");
    Participant birch(address);
    birch.send("birch");
    ASSERT_EQ(amber.receive(8, Clock::now() + 15s), "0 birch\n");
    ASSERT_EQ(birch.receive(8, Clock::now() + 15s), "1 amber\n");
    std::vector<double> quiet;
    for (int k = 0; k < 50; ++k) quiet.push_back(roundTripMs(amber, birch, 0, 1));

    AnswerCounter counter(address);
    ASSERT_TRUE(counter.counting()) << "no packet socket on CHAT_LAN_INTERFACE";
    std::atomic<bool> stop{false};
    long requests = 0;
    const Clock::time_point floodStart = Clock::now();
    std::thread flooder([&] { requests = flood(address, stop); });

    // A Client among the flood: it asks every half second, from the flood's second
    // second on (the first is the server's to learn which addresses flood).
    int asker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(CHAT_PORT);
    server.sin_addr.s_addr = address;
    int asked = 0;
    int answered = 0;
    std::vector<double> flooded;
    std::this_thread::sleep_for(1500ms);
    while (Clock::now() < floodStart + FLOOD_TIME) {
        const Clock::time_point askedAt = Clock::now();
        ::sendto(asker, REQUEST.data(), REQUEST.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
        ++asked;
        pollfd entry{asker, POLLIN, 0};
        if (::poll(&entry, 1, 400) == 1) {
            char answer[64];
            long n = ::recv(asker, answer, sizeof answer, 0);
            if (n > 0 && std::string(answer, static_cast<std::size_t>(n)) == "LANCHAT!1 running 2\n") ++answered;
        }
        for (int k = 0; k < 5; ++k) flooded.push_back(roundTripMs(amber, birch, 0, 1));
        std::this_thread::sleep_until(askedAt + 500ms);
    }
    stop.store(true);
    flooder.join();
    const double floodSeconds = secondsBetween(floodStart, Clock::now());
    std::this_thread::sleep_for(200ms);   // the last answers on their way
    ::close(asker);
    const long answers = counter.answers();

    std::printf(
        "flood: %.0f requests/s from %d addresses for %.1f s; the server sent %.1f answers/s "
        "(%ld in all); the Client had %d answers to %d requests; chat round trip p50 %.3f ms "
        "before the flood, %.3f ms during it (max %.3f)\n",
        requests / floodSeconds, FLOOD_ADDRESSES, floodSeconds, answers / floodSeconds, answers, answered, asked,
        median(quiet), median(flooded), *std::max_element(flooded.begin(), flooded.end()));
    ASSERT_GT(requests, 0) << "no raw socket";
    EXPECT_LE(answers, static_cast<long>(ANSWERS_PER_SECOND * (floodSeconds + 1))) << "answers in all";
    EXPECT_EQ(answered, asked) << "the Client's requests in the flood";
    EXPECT_EQ(std::count(flooded.begin(), flooded.end(), -1.0), 0) << "chat lines lost in the flood";
}

}   // namespace
