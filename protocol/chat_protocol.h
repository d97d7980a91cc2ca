// The chat's wire protocol: constants, limits and message formats that the
// server and the client are both built against.
//
// Wire grammar (TCP, IPv4, port CHAT_PORT; bytes are code page 1251, never converted):
//
//   client -> server
//     NicknameMessage  = nick-byte{1,49}               sent once, right after connect
//     ChatText         = text-byte{1,98}               any time after the roster
//   server -> client
//     RosterMessage    = index " " { nick-byte{0,49} LF }   N-1 entries, own index skipped
//     ChatLine         = index ":" text-byte{0,99} LF        to every other live participant
//     LeaveNotice      = index LF                            to every remaining participant
//
//   index     = decimal digits of 0..49, no sign, no leading zeros
//   nick-byte = any byte except 0x00, 0x0A and ':'
//   text-byte = any byte except 0x00 and 0x0A
//
// There is no framing: a client message is whatever one receive returns, and
// a server message ends with its line feed. The roster's k-th entry belongs to
// index k below the receiver's own index and to k + 1 from it on.
#pragma once

#include <cstddef>

inline constexpr int CHAT_PORT = 2500;   // the chat's TCP port, fixed on both sides
inline constexpr int MAX_CLIENTS = 50;   // participants of one chat; size of every table
inline constexpr int MIN_CLIENTS = 2;    // a chat needs two people
inline constexpr int NICK_SIZE = 50;     // one nickname field: 49 bytes and a zero

// Size limits of the messages, in bytes, without any terminating zero.
inline constexpr int NICK_MAX_LENGTH = NICK_SIZE - 1;       // 49
inline constexpr int CHAT_TEXT_MAX_LENGTH = 98;             // what a client sends at most
inline constexpr int RELAY_RECEIVE_SIZE = 99;               // what the server takes per receive
inline constexpr int CHAT_LINE_TEXT_MAX_LENGTH = RELAY_RECEIVE_SIZE;   // a ChatLine's text: one receive
inline constexpr int CHAT_LINE_MAX_LENGTH = 2 + 1 + CHAT_LINE_TEXT_MAX_LENGTH + 1;   // 103
inline constexpr int LEAVE_NOTICE_MAX_LENGTH = 3;
inline constexpr int ROSTER_MAX_LENGTH = 3 + (MAX_CLIENTS - 1) * (NICK_MAX_LENGTH + 1);  // 2453

// Receive sizes each side works with (upper limits of one receive call).
inline constexpr int NICK_RECEIVE_SIZE = NICK_SIZE;         // server, registration
inline constexpr int ROSTER_RECEIVE_SIZE = 2564;            // client, registration
inline constexpr int CHUNK_RECEIVE_SIZE = 2499;             // client, chat phase

// Buffer sizes of the formatting side; each holds its largest message and a zero.
inline constexpr int ROSTER_BUFFER_SIZE = 2524;
inline constexpr int CHAT_LINE_BUFFER_SIZE = 110;
inline constexpr int LEAVE_BUFFER_SIZE = 10;

static_assert(ROSTER_MAX_LENGTH == 2453);
static_assert(ROSTER_MAX_LENGTH < ROSTER_BUFFER_SIZE && ROSTER_MAX_LENGTH <= ROSTER_RECEIVE_SIZE);
static_assert(CHAT_LINE_MAX_LENGTH < CHAT_LINE_BUFFER_SIZE);

// One nickname field, as both programs keep them in a table indexed by participant.
using NicknameField = char[NICK_SIZE];

namespace protocol {

// Every format function writes a zero-terminated message into out (capacity cap,
// never more than cap bytes, zero included) and returns its length without the
// zero. When cap is too small the message is cut; the caller's buffers of the
// sizes above never are. Texts are taken up to their zero byte and copied as
// they are: a '%' in a nickname or text is an ordinary byte.

// "%d " and then, for every index j < count other than receiver, nicknames[j] and LF.
std::size_t formatRosterMessage(char* out, std::size_t cap, int receiver,
                                const NicknameField* nicknames, int count);

// "%d:%s\n" with the sender's index and the text as received.
std::size_t formatChatLine(char* out, std::size_t cap, int sender, const char* text);

// "%d\n" with the leaving participant's index.
std::size_t formatLeaveNotice(char* out, std::size_t cap, int index);

// Copies a zero-terminated text into out (capacity cap), cut to cap - 1 bytes and
// always zero-terminated. Returns the length copied.
std::size_t copyText(char* out, std::size_t cap, const char* text);

// Reads a signed decimal integer the way a formatted scan ("%d") does: leading
// white space (line feeds included), an optional sign, then digits. Reads only
// within [text, end). Returns true and sets *value and *after (the first byte
// not used) when at least one digit was read and the number fits an int.
bool scanDecimal(const char* text, const char* end, int* value, const char** after);

// True for a participant index that can address a table of MAX_CLIENTS.
constexpr bool isValidIndex(int index) { return index >= 0 && index < MAX_CLIENTS; }

}  // namespace protocol
