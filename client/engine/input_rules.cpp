#include "input_rules.h"

#include "codepage.h"

#include <cstring>

namespace inputrules {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units of the character that starts at text[i].
std::size_t characterUnits(const char16_t* text, std::size_t length, std::size_t i) {
    return isHighSurrogate(text[i]) && i + 1 < length && isLowSurrogate(text[i + 1]) ? 2 : 1;
}

Fit fit(char16_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    if (cursor > length) cursor = length;
    Refusal refusal = Refusal::None;
    // Leave out what has no byte, keeping the cursor on the same character.
    std::size_t kept = 0;
    std::size_t keptCursor = cursor;
    for (std::size_t i = 0; i < length;) {
        std::size_t units = characterUnits(text, length, i);
        bool sendable = units == 1 && wireByte(text[i]) >= 0;
        if (sendable) {
            text[kept++] = text[i];
        } else {
            refusal = Refusal::Character;
            if (i < cursor) keptCursor -= (cursor - i < units ? cursor - i : units);
        }
        i += units;
    }
    length = kept;
    cursor = keptCursor;
    // Every character left is one byte. Too many: the last ones typed go.
    if (length > maxBytes) {
        std::size_t excess = length - maxBytes;
        std::size_t from = cursor >= excess ? cursor - excess : 0;
        std::size_t to = from + excess;
        for (std::size_t i = to; i < length; ++i) text[i - excess] = text[i];
        length -= excess;
        cursor = from;
        if (refusal == Refusal::None) refusal = Refusal::Length;
    }
    return Fit{length, cursor, refusal};
}

}   // namespace

int wireByte(char32_t character) {
    if (character < 0x20 || character == 0x7F) return -1;
    return codepage::wireByteOf(character);
}

WireText toWire(const char16_t* text, std::size_t length, char* out, std::size_t cap) {
    WireText converted{0, 0, true};
    for (std::size_t i = 0; i < length; i += characterUnits(text, length, i)) {
        const int byte = characterUnits(text, length, i) == 1 ? wireByte(text[i]) : -1;
        if (byte < 0) converted.sendable = false;
        if (converted.length + 1 < cap) out[converted.length++] = byte < 0 ? '?' : static_cast<char>(byte);
        ++converted.characters;
    }
    if (cap > 0) out[converted.length] = '\0';
    return converted;
}

Fit fitInput(char16_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    return fit(text, length, cursor, maxBytes);
}

const char* refusalText(Refusal refusal, std::size_t maxBytes) {
    switch (refusal) {
    case Refusal::None:
        return nullptr;
    case Refusal::Character:
        return REFUSED_CHARACTER_TEXT;
    case Refusal::Length:
        return maxBytes == NICK_INPUT_MAX_BYTES ? NICK_INPUT_FULL_TEXT : CHAT_INPUT_FULL_TEXT;
    }
    return nullptr;
}

NicknameFault nicknameFault(const char* wire, std::size_t length) {
    if (length == 0) return NicknameFault::Empty;
    if (std::memchr(wire, ':', length) != nullptr) return NicknameFault::Colon;
    if (length > NICK_MAX_LENGTH) return NicknameFault::TooLong;
    return NicknameFault::None;
}

const char* nicknameFaultText(NicknameFault fault) {
    switch (fault) {
    case NicknameFault::None:
        return nullptr;
    case NicknameFault::Empty:
        return NICK_EMPTY_TEXT;
    case NicknameFault::Colon:
        return NICK_COLON_TEXT;
    case NicknameFault::TooLong:
        return NICK_INPUT_FULL_TEXT;
    }
    return nullptr;
}

const char* nicknameFaultCaption(NicknameFault fault) {
    switch (fault) {
    case NicknameFault::None:
        return nullptr;
    case NicknameFault::Empty:
        return NICK_EMPTY_CAPTION;
    case NicknameFault::Colon:
    case NicknameFault::TooLong:
        return NICK_COLON_CAPTION;
    }
    return nullptr;
}

}   // namespace inputrules
