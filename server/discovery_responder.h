// The Server's side of finding the server: a UDP socket on the chat's port that
// answers every DiscoveryRequest with the server's state (protocol/discovery.h).
//
// The socket is one more watch in the waits the server makes anyway (the count
// prompt, registration, the chat): an idle server still costs no processor time.
// An answer goes only to the asker and is never larger than its request. Since a
// request's sender address can be forged, the answers are bounded three ways: per
// asker (an IPv4 address, whatever its port) ANSWERS_PER_ASKER a second; none to an
// asker that asks faster than any Client does; ANSWERS_PER_SECOND in all. So no
// flood makes the server send more than a Client's few dozen a second, and once
// a flood's addresses are known as such the answers are the real Clients' again.
// Every other datagram is read and dropped.
#pragma once

#include "discovery.h"
#include "net.h"

#include <chrono>
#include <cstdint>

inline constexpr int ANSWERS_PER_ASKER = 4;   // in one second
// More requests in a second than a Client sends, however many networks it asks on:
// an asker past it is flooding, or a flood forges its address, and has no answer
// in its next second either.
inline constexpr int REQUESTS_PER_ASKER_LIMIT = 16;
// The answers to all askers together in one second: plenty for a LAN's Clients,
// which ask again when an answer does not come, and all that any flood of
// requests can make the server send. Askers answered before get at most half of
// it: the rest is kept for those not answered yet, so that a Client that opens
// its dialog during a flood from many addresses, each asking no faster than a
// Client, finds the server once the flood's addresses have had an answer each
// (a thousand of them in 50 s).
inline constexpr int ANSWERS_PER_SECOND = 40;
inline constexpr int ANSWERS_PER_SECOND_TO_KNOWN = ANSWERS_PER_SECOND / 2;
// An asker answered before counts as not answered yet again after this long
// without a request (a Client that opened its dialog anew).
inline constexpr std::chrono::seconds KNOWN_ASKER_QUIET{10};
// Askers remembered, in sets of ASKER_SET_SIZE chosen by the address: enough that
// a flood from a thousand addresses keeps them all known (and refused) without
// pushing the real Clients out.
inline constexpr int ASKER_TABLE_SIZE = 4096;
inline constexpr int ASKER_SET_SIZE = 16;
// The most datagrams one call takes in, so that a flood cannot keep the server from its chat.
inline constexpr int DATAGRAMS_PER_CALL = 32;

// The recent askers, each with its requests and answers of its current second, and
// the answers of the server's current second. A new asker takes the place, in its
// set, of the one whose second began longest ago.
class AskerLimit {
public:
    using Clock = std::chrono::steady_clock;
    // True, and counted, when `address` may have one more answer at `now`.
    bool allow(std::uint32_t address, Clock::time_point now);

private:
    struct Asker {
        std::uint32_t address = 0;
        bool known = false;            // the entry holds an asker
        bool flooding = false;         // asked past REQUESTS_PER_ASKER_LIMIT in the second before this one
        bool answeredBefore = false;   // since it came, or came back after KNOWN_ASKER_QUIET
        std::uint16_t requests = 0;    // in its current second
        std::uint16_t answers = 0;     // in its current second
        Clock::time_point secondStart{};
        Clock::time_point lastRequest{};
    };
    Asker& askerOf(std::uint32_t address, Clock::time_point now);

    Asker askers_[ASKER_TABLE_SIZE];
    Clock::time_point secondStart_{};   // the server's current second
    int answers_ = 0;                   // in it
    int answersToKnown_ = 0;            // in it, to askers answered before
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
