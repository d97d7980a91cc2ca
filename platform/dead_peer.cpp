// What both socket backends share of finding a peer whose machine has gone.
#include "keepalive_times.h"
#include "net.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace net {

namespace {

constexpr int SECOND_MS = 1000;
constexpr int DAY_MS = 24 * 60 * 60 * SECOND_MS;

// Rounds down, so 3333 gives 3000; anything under a second, even a negative rest, becomes 1000.
int wholeSeconds(int ms) { return ms < SECOND_MS ? SECOND_MS : ms / SECOND_MS * SECOND_MS; }

}   // namespace

int deadPeerLimitMs() {
    const char* text = std::getenv("LANCHAT_DEAD_PEER_MS");
    if (text == nullptr) return DEAD_PEER_LIMIT_MS;
    const char* end = text + std::strlen(text);
    int value = 0;
    auto [stop, error] = std::from_chars(text, end, value);
    // An empty or overflowing value sets error; stop short of end means trailing text, as in
    // "5000ms".
    if (error != std::errc() || stop != end || value < SECOND_MS || value > DAY_MS) return DEAD_PEER_LIMIT_MS;
    return value;
}

KeepaliveTimes keepaliveTimes(int limitMs, int probes) {
    // probes must not be zero. For 20000 and 3 probes, 3333 is cut to 3000 and idle takes the
    // remaining 11000.
    const int interval = wholeSeconds(limitMs / (2 * probes));
    return {.idleMs = wholeSeconds(limitMs - probes * interval), .intervalMs = interval};
}

}   // namespace net
