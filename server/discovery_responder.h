// The Server's side of finding the server: a UDP socket on the chat's port that
// answers every DiscoveryRequest with the server's state (protocol/discovery.h).
//
// The socket is one more watch in the waits the server makes anyway (the count
// prompt, registration, the chat): an idle server still costs no processor time.
// An answer goes only to the asker and is never larger than its request; each
// asker (an IPv4 address, whatever its port) gets at most ANSWERS_PER_ASKER a
// second, counted in a small table of recent askers; every other datagram is
// read and dropped.
#pragma once

#include "discovery.h"
#include "net.h"

#include <chrono>
#include <cstdint>

inline constexpr int ANSWERS_PER_ASKER = 4;   // in one second
inline constexpr int ASKER_TABLE_SIZE = 16;
// The most datagrams one call takes in, so that a flood cannot keep the server from its chat.
inline constexpr int DATAGRAMS_PER_CALL = 32;

// The recent askers, each with the answers it had in its current second. A new
// asker takes the place of the one whose second began longest ago.
class AskerLimit {
public:
    using Clock = std::chrono::steady_clock;
    // True, and counted, when `address` may have one more answer at `now`.
    bool allow(std::uint32_t address, Clock::time_point now);

private:
    struct Asker {
        std::uint32_t address = 0;
        Clock::time_point secondStart{};
        int answers = 0;
    };
    Asker askers_[ASKER_TABLE_SIZE];
    int count_ = 0;
};

struct DiscoveryResponder {
    net::Socket socket = net::NO_SOCKET;
    AskerLimit limit;
};

// Binds the UDP port; 0, or the error code when it cannot (the chat runs without
// being found).
int openResponder(DiscoveryResponder& responder, int port);
void closeResponder(DiscoveryResponder& responder);

inline bool isOpen(const DiscoveryResponder& responder) { return responder.socket != net::NO_SOCKET; }
inline waiting::Watch responderWatch(const DiscoveryResponder& responder) {
    return waiting::socketWatch(responder.socket);
}

// Takes in the datagrams that wait and answers the requests among them with `state`.
void answerRequests(DiscoveryResponder& responder, const protocol::ServerState& state);
