/*
 * Fits an edited UTF-16 text to the wire in two in-place passes: the first drops characters
 * without a byte, the second cuts the excess at the cursor. Single-unit characters are judged by
 * wireByte, which searches a table built once through the codepage decoder. The order of the
 * passes matters: after the first, units, characters and bytes count the same, so the second can
 * compare the length with the byte limit directly. The char16_t and wchar_t entry points share the
 * same templates.
 */
#include "input_rules.h"

#include "codepage.h"

#include <type_traits>

namespace inputrules {
namespace {

// The characters of code page 1251's upper half, by byte, taken from the system's
// own conversion; 0 where a byte has no character.
struct UpperHalf {
    char32_t characters[128] = {};

    UpperHalf() {
        for (int byte = 0x80; byte < 0x100; ++byte) {
            char in = static_cast<char>(byte);
            char utf8[8] = {};
            std::size_t length = codepage::utf8Decoder().decode(&in, 1, utf8, sizeof utf8);
            // Byte 0xC0 lands in slot 0x40; wireByte adds the 0x80 back.
            characters[byte - 0x80] = decodeOne(utf8, length);
        }
    }

    // The one character of a short UTF-8 text; 0 for '?', which stands for none.
    static char32_t decodeOne(const char* utf8, std::size_t length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
        // 0xD0 0x90 gives (0x10 << 6) | 0x10 = 0x410.
        if (length == 2) return static_cast<char32_t>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
        if (length == 3) {
            return static_cast<char32_t>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
        }
        return 0;
    }
};

const UpperHalf& upperHalf() {
    static const UpperHalf table;
    return table;
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units of the character that starts at text[i].
template <typename Unit>
std::size_t characterUnits(const Unit* text, std::size_t length, std::size_t i) {
    return isHighSurrogate(static_cast<char32_t>(text[i])) && i + 1 < length &&
                   isLowSurrogate(static_cast<char32_t>(text[i + 1]))
               ? 2
               : 1;
}

template <typename Unit>
std::size_t wireLengthOf(const Unit* text, std::size_t length) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < length; i += characterUnits(text, length, i)) ++bytes;
    return bytes;
}

template <typename Unit>
Fit fit(Unit* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    if (cursor > length) cursor = length;
    Refusal refusal = Refusal::None;
    // Leave out what has no byte, keeping the cursor on the same character.
    std::size_t kept = 0;
    std::size_t keptCursor = cursor;
    for (std::size_t i = 0; i < length;) {
        std::size_t units = characterUnits(text, length, i);
        // A surrogate pair lies above U+FFFF, outside the code page, so it needs no look-up.
        bool sendable = units == 1 &&
                        wireByte(static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]))) >= 0;
        if (sendable) {
            // kept never passes i, so no unread unit is overwritten.
            text[kept++] = text[i];
        } else {
            refusal = Refusal::Character;
            // Only dropped units before the cursor move it: a pair at 3 with the cursor at 4,
            // between its halves, takes off one.
            if (i < cursor) keptCursor -= (cursor - i < units ? cursor - i : units);
        }
        i += units;
    }
    length = kept;
    cursor = keptCursor;
    // Every character left is one byte. Too many: the last ones typed go.
    if (length > maxBytes) {
        std::size_t excess = length - maxBytes;
        // With length 100, maxBytes 98 and cursor 50, units 48 and 49 go. With cursor 1 the cut
        // starts at 0 and also takes the unit after the cursor.
        std::size_t from = cursor >= excess ? cursor - excess : 0;
        std::size_t to = from + excess;
        for (std::size_t i = to; i < length; ++i) text[i - excess] = text[i];
        length -= excess;
        cursor = from;
        if (refusal == Refusal::None) refusal = Refusal::Length;
    }
    // No terminator is written; units past the new length are leftovers.
    return Fit{length, cursor, refusal};
}

}   // namespace

int wireByte(char32_t character) {
    if (character < 0x20 || character == 0x7F) return -1;
    if (character < 0x80) return static_cast<int>(character);
    const UpperHalf& table = upperHalf();
    for (int i = 0; i < 128; ++i) {
        // Empty slots hold 0 and cannot match, since character is at least 0x80 here.
        if (table.characters[i] == character) return 0x80 + i;
    }
    return -1;
}

std::size_t wireLength(const char16_t* text, std::size_t length) { return wireLengthOf(text, length); }

Fit fitInput(char16_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    return fit(text, length, cursor, maxBytes);
}

#ifdef _WIN32
std::size_t wireLength(const wchar_t* text, std::size_t length) { return wireLengthOf(text, length); }

Fit fitInput(wchar_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    return fit(text, length, cursor, maxBytes);
}
#endif

const char* refusalText(Refusal refusal, std::size_t maxBytes) {
    switch (refusal) {
    case Refusal::None:
        return nullptr;
    case Refusal::Character:
        return REFUSED_CHARACTER_TEXT;
    case Refusal::Length:
        // The limit alone tells the inputs apart, so the two limits must differ.
        return maxBytes == NICK_INPUT_MAX_BYTES ? NICK_INPUT_FULL_TEXT : CHAT_INPUT_FULL_TEXT;
    }
    return nullptr;
}

}   // namespace inputrules
