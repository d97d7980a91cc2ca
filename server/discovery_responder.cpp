/*
 * Answers UDP datagrams that ask for the server. The answer is built once per call and goes back
 * to each sender whose datagram passes the size, form and rate tests, in that order.
 * openResponder() must have succeeded first; with the socket closed, answerRequests() sends
 * nothing.
 */
#include "discovery_responder.h"

bool AskerLimit::allow(std::uint32_t address, Clock::time_point now) {
    Asker* asker = nullptr;
    for (int k = 0; k < count_ && asker == nullptr; ++k)
        if (askers_[k].address == address) asker = &askers_[k];
    if (asker == nullptr) {
        if (count_ < ASKER_TABLE_SIZE) {
            asker = &askers_[count_++];
        } else {
            asker = &askers_[0];
            for (Asker& candidate : askers_)
                if (candidate.secondStart < asker->secondStart) asker = &candidate;
        }
        *asker = Asker{address, now, 0};
    }
    // A second runs from the asker's own request, not from whole clock seconds: after answers at
    // 0.0, 0.1, 0.2 and 0.3 s, a request at 0.9 is refused and one at 1.0 starts afresh. Refusals
    // neither count nor prolong it.
    if (now - asker->secondStart >= std::chrono::seconds(1)) {
        asker->secondStart = now;
        asker->answers = 0;
    }
    if (asker->answers >= ANSWERS_PER_ASKER) return false;
    ++asker->answers;
    return true;
}

int openResponder(DiscoveryResponder& responder, int port) {
    responder.socket = net::createUdpSocket();
    if (responder.socket == net::NO_SOCKET) return net::lastError();
    if (net::bindDatagramPort(responder.socket, port) != 0) {
        // Read before closeResponder(), whose own calls may overwrite it.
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
        // One byte more than the longest request, so that an overlong datagram cannot pass for one
        // of full length.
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
        // Asked last, so that datagrams that are no requests use up neither an allowance nor a
        // place in the table.
        if (!responder.limit.allow(from, AskerLimit::Clock::now())) continue;
        net::sendDatagram(responder.socket, answer, answerLength, from, fromPort);
    }
}
