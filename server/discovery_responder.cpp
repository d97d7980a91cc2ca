/*
 * Answers discovery requests on a UDP socket without blocking and rations the answers. Each
 * datagram taken in is checked for size and form, then its sender's address goes to the limiter,
 * and only a yes there leads to a send. The limiter keeps a fixed table split into sets, so a
 * lookup scans one set and allocates nothing. The asker's own limits are tested before the shared
 * ones, so a refused flooder uses up none of the server's budget.
 */
#include "discovery_responder.h"

#include <bit>

namespace {

constexpr int ASKER_SETS = ASKER_TABLE_SIZE / ASKER_SET_SIZE;
static_assert(ASKER_SETS * ASKER_SET_SIZE == ASKER_TABLE_SIZE && (ASKER_SETS & (ASKER_SETS - 1)) == 0);

// Spreads neighbouring addresses (a LAN's, a flood's) over the sets: Fibonacci hashing.
int setOf(std::uint32_t address) {
    constexpr int SET_BITS = std::countr_zero(static_cast<unsigned>(ASKER_SETS));
    // The product wraps at 32 bits and its top bits pick the set: with 256 sets the shift is 24,
    // so addresses 1 and 2 land in sets 158 and 60.
    return static_cast<int>((address * 2654435769u) >> (32 - SET_BITS));
}

}   // namespace

AskerLimit::Asker& AskerLimit::askerOf(std::uint32_t address, Clock::time_point now) {
    Asker* set = &askers_[setOf(address) * ASKER_SET_SIZE];
    Asker* oldest = set;
    for (int k = 0; k < ASKER_SET_SIZE; ++k) {
        Asker& candidate = set[k];
        if (candidate.known && candidate.address == address) return candidate;
        // Sets fill from the front and entries are never emptied, so the address cannot stand
        // behind a free one.
        if (!candidate.known) {
            oldest = &candidate;
            break;
        }
        if (candidate.secondStart < oldest->secondStart) oldest = &candidate;
    }
    *oldest = Asker{.address = address, .known = true, .secondStart = now, .lastRequest = now};
    return *oldest;
}

bool AskerLimit::allow(std::uint32_t address, Clock::time_point now) {
    using std::chrono::seconds;
    Asker& asker = askerOf(address, now);
    if (now - asker.secondStart >= seconds(1)) {
        // Flooding only counts while it goes on: a second of quiet in between forgives it.
        asker.flooding = asker.requests > REQUESTS_PER_ASKER_LIMIT && now - asker.secondStart < seconds(2);
        asker.secondStart = now;
        asker.requests = 0;
        asker.answers = 0;
    }
    if (now - asker.lastRequest >= KNOWN_ASKER_QUIET) asker.answeredBefore = false;
    asker.lastRequest = now;
    // Stops at one past the limit, so the 16-bit count cannot wrap round to a permitted value.
    if (asker.requests <= REQUESTS_PER_ASKER_LIMIT) ++asker.requests;
    if (asker.flooding || asker.requests > REQUESTS_PER_ASKER_LIMIT || asker.answers >= ANSWERS_PER_ASKER) return false;
    if (now - secondStart_ >= seconds(1)) {
        secondStart_ = now;
        answers_ = 0;
        answersToKnown_ = 0;
    }
    if (answers_ >= ANSWERS_PER_SECOND) return false;
    if (asker.answeredBefore && answersToKnown_ >= ANSWERS_PER_SECOND_TO_KNOWN) return false;
    ++answers_;
    if (asker.answeredBefore) ++answersToKnown_;
    asker.answeredBefore = true;
    ++asker.answers;
    return true;
}

int openResponder(DiscoveryResponder& responder, int port) {
    responder.socket = net::createUdpSocket();
    if (responder.socket == net::NO_SOCKET) return net::lastError();
    if (net::bindDatagramPort(responder.socket, port) != 0) {
        // Read before closing, which may change the last error; -1 keeps a failure from looking
        // like success.
        int code = net::lastError();
        closeResponder(responder);
        return code == 0 ? -1 : code;
    }
    return 0;
}

void closeResponder(DiscoveryResponder& responder) {
    if (responder.socket != net::NO_SOCKET) net::closeSocket(responder.socket);
    responder.socket = net::NO_SOCKET;
}

void answerRequests(DiscoveryResponder& responder, const protocol::ServerState& state) {
    char answer[DISCOVERY_ANSWER_MAX_LENGTH + 1];
    const std::size_t answerLength = protocol::formatDiscoveryAnswer(answer, sizeof answer, state);
    for (int k = 0; k < DATAGRAMS_PER_CALL && isOpen(responder); ++k) {
        // The spare byte lets an oversized datagram show as too long.
        char datagram[DISCOVERY_REQUEST_MAX_LENGTH + 1];
        std::uint32_t from = 0;
        int fromPort = 0;
        long length = net::receiveDatagram(responder.socket, datagram, sizeof datagram, &from, &fromPort);
        if (length < 0 && net::wouldBlock(net::lastError())) return;
        if (length < 0 || fromPort == 0) continue;
        const std::size_t size = static_cast<std::size_t>(length);
        if (size > static_cast<std::size_t>(DISCOVERY_REQUEST_MAX_LENGTH) || size < answerLength ||
            !protocol::isDiscoveryRequest(datagram, size))
            continue;
        if (!responder.limit.allow(from, AskerLimit::Clock::now())) continue;
        net::sendDatagram(responder.socket, answer, answerLength, from, fromPort);
    }
}
