// The chat's wire protocol: constants, limits and, for every message the server
// sends, the formatter the server writes it with beside the scanner the client
// reads it with. A client's messages are its bytes as they are, with no format.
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
//
// The scanners are more forgiving than the grammar, the way the client has always
// read: an index is read like a formatted scan ("%d"), blanks and line feeds before
// it and a sign included, and a server line may lack its final line feed.
#pragma once

#include <cstddef>

inline constexpr int CHAT_PORT = 2500;   // the chat's TCP port, fixed on both sides
inline constexpr int MAX_CLIENTS = 50;   // participants of one chat; size of every table
inline constexpr int MIN_CLIENTS = 2;    // a chat needs two people
inline constexpr int NICK_SIZE = 50;     // one nickname field: 49 bytes and a zero

// Size limits of the messages, in bytes, without any terminating zero.
inline constexpr int NICK_MAX_LENGTH = NICK_SIZE - 1;   // 49
inline constexpr int CHAT_TEXT_MAX_LENGTH = 98;         // what a client sends at most
// A ChatLine's text is what the server took in one receive: at most 99 bytes.
inline constexpr int CHAT_LINE_TEXT_MAX_LENGTH = 99;
inline constexpr int CHAT_LINE_MAX_LENGTH = 2 + 1 + CHAT_LINE_TEXT_MAX_LENGTH + 1;   // 103
inline constexpr int LEAVE_NOTICE_MAX_LENGTH = 3;
inline constexpr int ROSTER_MAX_LENGTH = 3 + (MAX_CLIENTS - 1) * (NICK_MAX_LENGTH + 1);   // 2453

static_assert(ROSTER_MAX_LENGTH == 2453);

// The code page of every nickname and text on the wire, by its Windows number ("CP1251"
// as iconv names it). Both sides read the same bytes; nothing on the way converts them.
inline constexpr int WIRE_CODE_PAGE = 1251;

// One nickname field, as both programs keep them in a table indexed by participant.
using NicknameField = char[NICK_SIZE];

namespace protocol {

// Every format function writes a zero-terminated message into out (capacity cap,
// never more than cap bytes, zero included) and returns its length without the
// zero. A buffer of the message's largest length plus one never cuts it; a
// smaller one gets the message cut. Texts are taken up to their zero byte and
// copied as they are: a '%' in a nickname or text is an ordinary byte.
//
// Every scan function reads only within [text, end) and points into the bytes it
// was given: nothing is copied, nothing needs a terminating zero.

// ---- RosterMessage ----

// "%d " and then, for every index j < count other than receiver, nicknames[j] and LF.
std::size_t formatRosterMessage(char* out, std::size_t cap, int receiver, const NicknameField* nicknames, int count);

// The head of a RosterMessage: the receiver's own index, and where the nickname
// list begins, which is right after the first blank of the text (wherever that
// is). False when no index can be read, when it cannot address a table, or when
// the text holds no blank.
bool scanRosterHead(const char* text, const char* end, int* ownIndex, const char** list);

enum class RosterEntry {
    End,        // no entry left: the cursor is at the end
    Nickname,   // an entry of 0 to NICK_MAX_LENGTH bytes
    TooLong     // an entry of more than NICK_MAX_LENGTH bytes: the roster is refused
};

// The entry of the nickname list at *cursor: the bytes up to the next line feed,
// or up to end for a last entry without one. Sets *bytes and *length (the whole
// entry, also when it is too long) and moves *cursor past the line feed.
RosterEntry scanRosterEntry(const char** cursor, const char* end, const char** bytes, std::size_t* length);

// ---- ChatLine and LeaveNotice ----

// "%d:%s\n" with the sender's index and the text as received.
std::size_t formatChatLine(char* out, std::size_t cap, int sender, const char* text);

// "%d\n" with the leaving participant's index.
std::size_t formatLeaveNotice(char* out, std::size_t cap, int index);

// One line of what the server sends in the chat phase.
struct ServerLine {
    enum Kind {
        Unreadable,   // no index at its start, or one that cannot address a table
        ChatLine,     // a colon after the index
        LeaveNotice   // no colon before the line's end
    } kind = Unreadable;
    int index = 0;                // the sender, or the participant who left
    const char* text = nullptr;   // ChatLine: the bytes after the first colon after the index
    std::size_t textLength = 0;   // up to the line feed, cut to CHAT_LINE_TEXT_MAX_LENGTH
};

// Reads the line that starts at *cursor. The index is read as scanDecimal reads
// it, so blank lines before it belong to the line; the line then runs to the next
// line feed, or to end. Moves *cursor past that line feed (or to end) unless the
// line is Unreadable, which leaves *cursor where it was.
ServerLine scanServerLine(const char** cursor, const char* end);

// ---- Helpers of both sides ----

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

}   // namespace protocol
