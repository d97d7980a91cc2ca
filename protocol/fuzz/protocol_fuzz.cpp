// Feeds arbitrary bytes to the protocol's scanners and formatters: nothing may read
// or write outside its buffer, every message must end where its length says, and
// every scan must stay within its input and move on.
#include "chat_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool within(const char* p, const char* text, const char* end) { return p >= text && p <= end; }

void scanAsChunk(const char* text, const char* end) {
    const char* cursor = text;
    while (cursor < end) {
        const char* before = cursor;
        protocol::ServerLine line = protocol::scanServerLine(&cursor, end);
        if (line.kind == protocol::ServerLine::Unreadable) {
            check(cursor == before);
            return;
        }
        check(cursor > before && within(cursor, text, end) && protocol::isValidIndex(line.index));
        if (line.kind == protocol::ServerLine::ChatLine) {
            check(line.textLength <= static_cast<std::size_t>(CHAT_LINE_TEXT_MAX_LENGTH));
            check(within(line.text, before, cursor) && within(line.text + line.textLength, before, cursor));
        }
    }
}

void scanAsRoster(const char* text, const char* end) {
    int ownIndex = -1;
    const char* cursor = nullptr;
    if (!protocol::scanRosterHead(text, end, &ownIndex, &cursor)) return;
    check(protocol::isValidIndex(ownIndex) && within(cursor, text + 1, end));
    const char* bytes = nullptr;
    std::size_t length = 0;
    for (;;) {
        const char* before = cursor;
        protocol::RosterEntry entry = protocol::scanRosterEntry(&cursor, end, &bytes, &length);
        if (entry == protocol::RosterEntry::End) return;
        check(cursor > before && within(cursor, text, end));
        check(bytes == before && within(bytes + length, before, cursor));
        check((entry == protocol::RosterEntry::TooLong) == (length > static_cast<std::size_t>(NICK_MAX_LENGTH)));
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<char> input(data, data + size);
    const char* text = input.data();
    const char* end = text + size;
    int value = 0;
    const char* after = nullptr;
    if (protocol::scanDecimal(text, end, &value, &after)) check(within(after, text, end));
    scanAsChunk(text, end);
    scanAsRoster(text, end);

    // A nickname table filled from the input, without terminators where the input has none.
    NicknameField nicknames[MAX_CLIENTS];
    std::memset(nicknames, 'x', sizeof nicknames);
    std::memcpy(nicknames, data, size < sizeof nicknames ? size : sizeof nicknames);
    for (NicknameField& field : nicknames) field[NICK_SIZE - 1] = '\0';

    int receiver = size > 0 ? data[0] % MAX_CLIENTS : 0;
    char roster[ROSTER_MAX_LENGTH + 1];
    std::size_t length = protocol::formatRosterMessage(roster, sizeof roster, receiver, nicknames, MAX_CLIENTS);
    check(length < sizeof roster && roster[length] == '\0');

    char line[CHAT_LINE_MAX_LENGTH + 1];
    char textBuffer[CHAT_LINE_TEXT_MAX_LENGTH + 1] = {};
    std::memcpy(textBuffer, data, size < CHAT_LINE_TEXT_MAX_LENGTH ? size : CHAT_LINE_TEXT_MAX_LENGTH);
    length = protocol::formatChatLine(line, sizeof line, receiver, textBuffer);
    check(length <= CHAT_LINE_MAX_LENGTH && line[length] == '\0');
    return 0;
}
