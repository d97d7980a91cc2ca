// Finding the server on the local network: the datagrams a Client broadcasts and
// the Server's answer. UDP over IPv4, on the chat's own port number (CHAT_PORT).
//
//   client -> broadcast    DiscoveryRequest = "LANCHAT?" version { pad-byte }
//                              at most DISCOVERY_REQUEST_MAX_LENGTH bytes; a Client
//                              sends DISCOVERY_REQUEST_LENGTH (spaces as padding)
//   server -> the asker    DiscoveryAnswer  = "LANCHAT!" version " " state LF
//
//   version = "1"
//   state   = "waiting " taken " " wanted    participants taken so far, and the count the
//                                            operator typed (0 while the prompt waits for it)
//           | "running " live                a chat is on, with live participants
//   taken, live = decimal 0..50; wanted = decimal 0 or 2..50 (no sign, no leading zeros)
//
// The Server answers only the asker, only with as many bytes as the request had
// at most (so that nobody can use it to multiply traffic towards a forged
// sender), a few times a second per asker, and ignores every other datagram.
// Nothing here depends on the TCP protocol: a chat runs as it always did.
#pragma once

#include <cstddef>

inline constexpr char DISCOVERY_REQUEST_MAGIC[] = "LANCHAT?";
inline constexpr char DISCOVERY_ANSWER_MAGIC[] = "LANCHAT!";
inline constexpr char DISCOVERY_VERSION = '1';

// What a Client sends: room for the longest answer, which must not be larger.
inline constexpr int DISCOVERY_REQUEST_LENGTH = 32;
// Longer datagrams are no request.
inline constexpr int DISCOVERY_REQUEST_MAX_LENGTH = 64;
// "LANCHAT!1 waiting 50 50\n"
inline constexpr int DISCOVERY_ANSWER_MAX_LENGTH = 24;
static_assert(DISCOVERY_ANSWER_MAX_LENGTH <= DISCOVERY_REQUEST_LENGTH);

namespace protocol {

// What a Server tells about itself.
struct ServerState {
    enum Phase { Waiting, Running } phase = Waiting;
    int taken = 0;    // Waiting: participants taken so far
    int wanted = 0;   // Waiting: the count typed, 0 while it is asked for
    int live = 0;     // Running: participants still in the chat

    bool operator==(const ServerState&) const = default;
};

// Writes the request, DISCOVERY_REQUEST_LENGTH bytes without a terminating zero,
// into out (cap at least that). Returns its length, or 0 when cap is too small.
std::size_t formatDiscoveryRequest(char* out, std::size_t cap);

// True when [datagram, datagram + length) is a request of this version.
bool isDiscoveryRequest(const char* datagram, std::size_t length);

// Writes the answer for state into out (capacity cap, zero-terminated like every
// formatted message) and returns its length; a number out of its range is
// written as its nearest bound. A buffer of DISCOVERY_ANSWER_MAX_LENGTH + 1 never
// cuts it.
std::size_t formatDiscoveryAnswer(char* out, std::size_t cap, const ServerState& state);

// Reads an answer of this version, the line feed included; nothing else may follow
// it. False for anything else, numbers out of their ranges too.
bool scanDiscoveryAnswer(const char* datagram, std::size_t length, ServerState* state);

// True for a waiting server that still takes participants: one that connects now
// becomes one of them.
constexpr bool takesParticipants(const ServerState& state) {
    return state.phase == ServerState::Waiting && (state.wanted == 0 || state.taken < state.wanted);
}

}   // namespace protocol
