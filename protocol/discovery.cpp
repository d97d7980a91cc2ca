/*
 * Builds and reads the two discovery datagrams as plain bytes, without touching a socket. The
 * formatters lay down the magic, the version and then padding or the server's state. A request is
 * judged by its length and its front alone, while an answer is taken apart piece by piece and has
 * to be used up exactly.
 */
#include "discovery.h"

#include "chat_protocol.h"

#include <charconv>
#include <cstring>

namespace protocol {
namespace {

constexpr std::size_t MAGIC_LENGTH = sizeof DISCOVERY_REQUEST_MAGIC - 1;
static_assert(sizeof DISCOVERY_ANSWER_MAGIC - 1 == MAGIC_LENGTH);

constexpr char WAITING_WORD[] = "waiting ";
constexpr char RUNNING_WORD[] = "running ";

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Reads the datagram from its start, one expected piece after the other.
struct Reader {
    // literal and byte move this only on a match, so "running " can be tried at the place where
    // "waiting " failed.
    const char* at;
    const char* end;

    template <std::size_t N>
    bool literal(const char (&text)[N]) {
        constexpr std::size_t length = N - 1;
        if (static_cast<std::size_t>(end - at) < length || std::memcmp(at, text, length) != 0) return false;
        at += length;
        return true;
    }
    bool byte(char expected) {
        if (at == end || *at != expected) return false;
        ++at;
        return true;
    }
    // Decimal digits without a sign or a leading zero, within [0, MAX_CLIENTS].
    bool count(int* value) {
        // Stopping at three digits keeps the number below 1000, so it fits an int: "51" and "1234"
        // (read as 123) fail the bound, "0" passes and "07" does not.
        const char* digits = at;
        while (at < end && *at >= '0' && *at <= '9' && at - digits < 3) ++at;
        if (at == digits || (at - digits > 1 && *digits == '0')) return false;
        std::from_chars(digits, at, *value);
        return *value <= MAX_CLIENTS;
    }
};

}   // namespace

std::size_t formatDiscoveryRequest(char* out, std::size_t cap) {
    if (cap < static_cast<std::size_t>(DISCOVERY_REQUEST_LENGTH)) return 0;
    std::memset(out, ' ', DISCOVERY_REQUEST_LENGTH);
    std::memcpy(out, DISCOVERY_REQUEST_MAGIC, MAGIC_LENGTH);
    out[MAGIC_LENGTH] = DISCOVERY_VERSION;
    out[DISCOVERY_REQUEST_LENGTH - 1] = '\n';
    return DISCOVERY_REQUEST_LENGTH;
}

bool isDiscoveryRequest(const char* datagram, std::size_t length) {
    // The length has to be checked first, since the version byte at offset MAGIC_LENGTH is read
    // last; what follows that byte is not looked at.
    return length > MAGIC_LENGTH && length <= static_cast<std::size_t>(DISCOVERY_REQUEST_MAX_LENGTH) &&
           std::memcmp(datagram, DISCOVERY_REQUEST_MAGIC, MAGIC_LENGTH) == 0 &&
           datagram[MAGIC_LENGTH] == DISCOVERY_VERSION;
}

std::size_t formatDiscoveryAnswer(char* out, std::size_t cap, const ServerState& state) {
    // Sized for the longest case: 10 bytes up to the first blank, 8 for "waiting ", 5 for two
    // counts and their blank, 1 for the line feed, together 24, and the zero.
    char answer[DISCOVERY_ANSWER_MAX_LENGTH + 1];
    char* at = answer;
    auto append = [&at](const char* text) {
        std::size_t length = std::strlen(text);
        std::memcpy(at, text, length);
        at += length;
    };
    // Has room for two digits, so a value must be clamped to 0..MAX_CLIENTS before it comes here.
    auto appendCount = [&at](int value) { at = std::to_chars(at, at + 2, value).ptr; };
    append(DISCOVERY_ANSWER_MAGIC);
    *at++ = DISCOVERY_VERSION;
    *at++ = ' ';
    if (state.phase == ServerState::Running) {
        append(RUNNING_WORD);
        appendCount(clamp(state.live, 0, MAX_CLIENTS));
    } else {
        append(WAITING_WORD);
        appendCount(clamp(state.taken, 0, MAX_CLIENTS));
        *at++ = ' ';
        appendCount(state.wanted <= 0 ? 0 : clamp(state.wanted, MIN_CLIENTS, MAX_CLIENTS));
    }
    *at++ = '\n';
    *at = '\0';
    return copyText(out, cap, answer);
}

bool scanDiscoveryAnswer(const char* datagram, std::size_t length, ServerState* state) {
    Reader reader{datagram, datagram + length};
    // Filled apart from *state, which stays untouched when a later piece fails; the counts of the
    // other phase keep their zeros.
    ServerState read;
    if (!reader.literal(DISCOVERY_ANSWER_MAGIC) || !reader.byte(DISCOVERY_VERSION) || !reader.byte(' ')) return false;
    if (reader.literal(WAITING_WORD)) {
        read.phase = ServerState::Waiting;
        if (!reader.count(&read.taken) || !reader.byte(' ') || !reader.count(&read.wanted)) return false;
        // The formatter writes 0 or at least MIN_CLIENTS, so a 1 cannot come from it.
        if (read.wanted == 1) return false;
    } else if (reader.literal(RUNNING_WORD)) {
        read.phase = ServerState::Running;
        if (!reader.count(&read.live)) return false;
    } else {
        return false;
    }
    if (!reader.byte('\n') || reader.at != reader.end) return false;
    *state = read;
    return true;
}

}   // namespace protocol
