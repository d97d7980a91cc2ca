// The benchmark's participants: N TCP connections to a relay of this chat on
// 127.0.0.1, the texts they send and the check of everything they receive.
//
// A text is a 33-byte token "S<sender:2><sequence:9>" and dots, sent without a line
// feed, so three of them fill one 99-byte receive of the relay. The relay may join
// tokens that arrive together into one line and may split one across lines, so a
// receiver puts together, per sender, the texts of that sender's lines and checks
// that they are exactly that sender's tokens in order. Only whole, valid tokens
// count as delivered; a gap in a sender's sequence is a loss (found from the totals
// at the end), and anything else (a line that is no ChatLine, a wrong index, bytes
// that are no token, a token twice) counts as malformed.
#pragma once

#include "chat_protocol.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int TOKEN_SIZE = 33;

struct Participant {
    int index = 0;
    int fd = -1;
    std::string line;                      // a line received in part
    std::string pending[MAX_CLIENTS];      // per sender: bytes of a token received in part
    long nextSequence[MAX_CLIENTS] = {};   // per sender: the token expected next
    long sent = 0;                         // tokens this participant has sent (its next sequence)
    std::string out;                       // bytes not yet sent
    std::size_t delivered = 0;             // whole, valid tokens received
    std::size_t malformed = 0;
};

struct ChatParticipants {
    std::vector<Participant> members;
    int poller = -1;   // epoll over every member's socket
};

// A connection to 127.0.0.1:port with TCP_NODELAY (and the receive buffer given, when above 0),
// tried for 10 s while the relay starts up; -1 when none came.
int connectTo(int port, int receiveBuffer = 0);

// Connects n participants to port, each sending its nickname, and waits for every
// roster (N-1 line feeds each). false when a connection or a roster did not come.
bool joinChat(ChatParticipants& chat, int port, int n);
void leaveChat(ChatParticipants& chat);

// Queues the participant's next count tokens and sends what it can of them in one
// write without blocking; returns the last token's sequence number.
long sendTokens(Participant& p, long count);
// Sends what waits in p.out without blocking.
void flushOut(Participant& p);

// Waits up to timeoutMs for data and reads everything waiting on every socket that
// has some; false when a relay closed a connection.
bool pump(ChatParticipants& chat, int timeoutMs);

// Whether every other participant has received sender's token of this sequence.
bool deliveredToAll(const ChatParticipants& chat, int sender, long sequence);
