/*
 * Builds the server's messages and takes them apart again. Each formatter appends its pieces
 * through a BoundedWriter over the caller's buffer and returns the length that fitted. The
 * scanners first read an index with scanDecimal and check its range, then look for the separators
 * and return pointers into the caller's bytes. Lists and lines are read by repeated calls that
 * share a cursor, and no state is kept between calls here.
 */
#include "chat_protocol.h"

#include <charconv>
#include <cstring>

namespace protocol {
namespace {

// Appends bytes to a bounded, zero-terminated buffer; remembers how far it got.
struct BoundedWriter {
    char* out;
    std::size_t cap;
    // Never exceeds cap - 1 for a nonzero cap, so the subtraction in append cannot wrap around.
    std::size_t length = 0;

    void append(const char* bytes, std::size_t count) {
        if (cap == 0) return;
        // One byte stays reserved for the zero: with cap 8 and length 5 there is room for 2.
        std::size_t room = cap - 1 - length;
        if (count > room) count = room;
        std::memcpy(out + length, bytes, count);
        length += count;
        out[length] = '\0';
    }
    void append(char byte) { append(&byte, 1); }
    void appendText(const char* text) { append(text, std::strlen(text)); }
    void appendDecimal(int value) {
        // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of
        // space and its error code needs no test.
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        append(digits, static_cast<std::size_t>(result.ptr - digits));
    }
};

BoundedWriter startWriter(char* out, std::size_t cap) {
    if (cap > 0) out[0] = '\0';
    return BoundedWriter{out, cap};
}

// Nickname fields are zero-terminated within NICK_SIZE; never read past the field.
void appendNickname(BoundedWriter& writer, const NicknameField& field) {
    writer.append(field, strnlen(field, NICK_SIZE - 1));
}

bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* findLineFeed(const char* from, const char* end) {
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

}   // namespace

std::size_t formatRosterMessage(char* out, std::size_t cap, int receiver, const NicknameField* nicknames, int count) {
    BoundedWriter writer = startWriter(out, cap);
    writer.appendDecimal(receiver);
    writer.append(' ');
    for (int j = 0; j < count && j < MAX_CLIENTS; ++j) {
        // For receiver 1 of three participants the message is "1 " followed by nicknames 0 and 2.
        if (j == receiver) continue;
        appendNickname(writer, nicknames[j]);
        writer.append('\n');
    }
    return writer.length;
}

bool scanRosterHead(const char* text, const char* end, int* ownIndex, const char** list) {
    int index = 0;
    const char* afterIndex = nullptr;
    if (!scanDecimal(text, end, &index, &afterIndex) || !isValidIndex(index)) return false;
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', static_cast<std::size_t>(end - text)));
    if (blank == nullptr) return false;
    *ownIndex = index;
    *list = blank + 1;
    return true;
}

RosterEntry scanRosterEntry(const char** cursor, const char* end, const char** bytes, std::size_t* length) {
    const char* entry = *cursor;
    // A final line feed leaves the cursor at end, so it adds no empty entry, while two line feeds
    // in a row do give one of length 0.
    if (entry >= end) return RosterEntry::End;
    const char* lineFeed = findLineFeed(entry, end);
    *bytes = entry;
    *length = static_cast<std::size_t>((lineFeed ? lineFeed : end) - entry);
    *cursor = lineFeed ? lineFeed + 1 : end;
    return *length > static_cast<std::size_t>(NICK_MAX_LENGTH) ? RosterEntry::TooLong : RosterEntry::Nickname;
}

std::size_t formatChatLine(char* out, std::size_t cap, int sender, const char* text) {
    BoundedWriter writer = startWriter(out, cap);
    writer.appendDecimal(sender);
    writer.append(':');
    writer.appendText(text);
    writer.append('\n');
    return writer.length;
}

std::size_t formatLeaveNotice(char* out, std::size_t cap, int index) {
    BoundedWriter writer = startWriter(out, cap);
    writer.appendDecimal(index);
    writer.append('\n');
    return writer.length;
}

ServerLine scanServerLine(const char** cursor, const char* end) {
    ServerLine line;
    const char* afterIndex = nullptr;
    if (!scanDecimal(*cursor, end, &line.index, &afterIndex) || !isValidIndex(line.index)) {
        // scanDecimal may already have stored a number out of range, such as 50. The cursor has
        // not moved, so calling again with the same bytes gives the same result.
        line.index = 0;
        return line;
    }
    const char* lineFeed = findLineFeed(afterIndex, end);
    const char* lineEnd = lineFeed ? lineFeed : end;
    // The search stops at the line's end, so in "3\n4:hi\n" the colon of the second line does not
    // turn the first into a ChatLine.
    const char* colon = static_cast<const char*>(
        std::memchr(afterIndex, ':', static_cast<std::size_t>(lineEnd - afterIndex)));
    if (colon) {
        line.kind = ServerLine::ChatLine;
        line.text = colon + 1;
        line.textLength = static_cast<std::size_t>(lineEnd - line.text);
        // Only the reported text is cut; the cursor still moves past the whole line.
        if (line.textLength > static_cast<std::size_t>(CHAT_LINE_TEXT_MAX_LENGTH))
            line.textLength = CHAT_LINE_TEXT_MAX_LENGTH;
    } else {
        line.kind = ServerLine::LeaveNotice;
    }
    *cursor = lineFeed ? lineFeed + 1 : end;
    return line;
}

std::size_t copyText(char* out, std::size_t cap, const char* text) {
    BoundedWriter writer = startWriter(out, cap);
    // The bound keeps a long text from being measured to its end; append then cuts the count to
    // cap - 1.
    writer.append(text, strnlen(text, cap));
    return writer.length;
}

bool scanDecimal(const char* text, const char* end, int* value, const char** after) {
    const char* p = text;
    while (p < end && isScanSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    long long magnitude = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        magnitude = magnitude * 10 + (*p - '0');
        // Allows one more than the largest int because -2147483648 is valid. Testing after each
        // digit also keeps the long long from overflowing on a long run of digits.
        if (magnitude > 2147483648LL) return false;   // does not fit an int
        ++p;
    }
    if (p == digits) return false;
    long long signedValue = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus sign, which the test in the loop let through.
    if (signedValue > 2147483647LL) return false;
    *value = static_cast<int>(signedValue);
    *after = p;
    return true;
}

}   // namespace protocol
