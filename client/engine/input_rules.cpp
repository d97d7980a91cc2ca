/*
 * Turns edited UTF-16 input into text that fits the wire, and into the words that tell the user
 * what was refused. A fit compacts the caller's text in place, gathers the dropped characters in a
 * bounded list inside its result, then cuts what exceeds the byte limit. The message is built from
 * that result, so it needs the same limit the fit was given. Conversion to wire bytes is a
 * separate pass, and the nickname check works on converted bytes. No state is kept between calls.
 */
#include "input_rules.h"

#include "codepage.h"

#include <cstring>
#include <initializer_list>

namespace inputrules {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units of the character that starts at text[i].
std::size_t characterUnits(const char16_t* text, std::size_t length, std::size_t i) {
    // An unpaired surrogate, even as the last unit, counts as one character, so loops stepping by
    // this always advance and never read past length.
    return isHighSurrogate(text[i]) && i + 1 < length && isLowSurrogate(text[i + 1]) ? 2 : 1;
}

// A bounded list of the characters left out, for the user to be told which.
class LeftOut {
public:
    explicit LeftOut(char (&out)[LEFT_OUT_SIZE]) : out_(out) { out_[0] = '\0'; }

    // Once the list is full, later characters are dropped even if a short one would still fit, so
    // nothing follows the "…".
    void add(char32_t character) {
        char one[12] = {};
        encode(character, one);
        if (contains(one) || full_) return;
        // The 1 is the closing zero, the 4 a blank plus "…". Two-byte characters take 2 bytes,
        // then 3 each: twenty make 59, and the twenty-first gives 59 + 3 + 5 = 67 > 64, so the "…"
        // goes in instead, ending at 63 with the zero in the last byte.
        const std::size_t need = (length_ > 0 ? 1 : 0) + std::strlen(one);
        // What no longer fits is told as "…" (3 bytes), which must still fit itself.
        if (length_ + need + 1 + 4 > LEFT_OUT_SIZE) {
            append(length_ > 0 ? " \xE2\x80\xA6" : "\xE2\x80\xA6");
            full_ = true;
            return;
        }
        if (length_ > 0) append(" ");
        append(one);
    }

private:
    // The UTF-8 branches write no closing zero, so out must arrive zero-filled.
    static void encode(char32_t c, char (&out)[12]) {
        auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
        // U+0000 becomes "U+0000" here, so the encoded form is never empty; an empty one would
        // keep the search in contains from advancing.
        if (c < 0x20 || c == 0x7F) {
            const char* digits = "0123456789ABCDEF";
            const char text[] = {'U', '+', '0', '0', digits[(c >> 4) & 0xF], digits[c & 0xF], '\0'};
            std::memcpy(out, text, sizeof text);
        } else if (c < 0x80) {
            out[0] = byte(c);
        } else if (c < 0x800) {
            // Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out[0] = byte(0xC0 | (c >> 6));
            out[1] = byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[0] = byte(0xE0 | (c >> 12));
            out[1] = byte(0x80 | ((c >> 6) & 0x3F));
            out[2] = byte(0x80 | (c & 0x3F));
        } else {
            out[0] = byte(0xF0 | (c >> 18));
            out[1] = byte(0x80 | ((c >> 12) & 0x3F));
            out[2] = byte(0x80 | ((c >> 6) & 0x3F));
            out[3] = byte(0x80 | (c & 0x3F));
        }
    }
    bool contains(const char* one) const {
        const std::size_t size = std::strlen(one);
        for (const char* at = out_; (at = std::strstr(at, one)) != nullptr; at += size) {
            // Only a whole entry counts, bounded by blanks or the ends of the list.
            const bool starts = at == out_ || at[-1] == ' ';
            const bool ends = at[size] == '\0' || at[size] == ' ';
            if (starts && ends) return true;
        }
        return false;
    }
    // Checks no bounds itself: add has already made sure of the room, closing zero included.
    void append(const char* text) {
        const std::size_t size = std::strlen(text);
        std::memcpy(out_ + length_, text, size + 1);
        length_ += size;
    }

    // Points into the Fit being filled, which must outlive this object.
    char* out_;
    std::size_t length_ = 0;
    bool full_ = false;
};

// The character that starts at text[i], of `units` UTF-16 units.
char32_t characterAt(const char16_t* text, std::size_t i, std::size_t units) {
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (units == 2) return 0x10000 + ((char32_t{text[i]} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
    return text[i];
}

Fit fit(char16_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    if (cursor > length) cursor = length;
    Refusal refusal = Refusal::None;
    Fit result{};
    LeftOut leftOut(result.leftOut);
    // Leave out what has no byte, keeping the cursor on the same character.
    std::size_t kept = 0;
    std::size_t keptCursor = cursor;
    for (std::size_t i = 0; i < length;) {
        std::size_t units = characterUnits(text, length, i);
        bool sendable = units == 1 && wireByte(text[i]) >= 0;
        if (sendable) {
            // kept never passes i, so writing in place cannot overwrite a unit still to be read.
            text[kept++] = text[i];
        } else {
            refusal = Refusal::Character;
            leftOut.add(characterAt(text, i, units));
            // Only units before the cursor pull it back: with a pair at 3 and the cursor at 4,
            // inside it, one unit is subtracted and the cursor lands on 3.
            if (i < cursor) keptCursor -= (cursor - i < units ? cursor - i : units);
        }
        i += units;
    }
    length = kept;
    cursor = keptCursor;
    // Every character left is one byte. Too many: the last ones typed go.
    if (length > maxBytes) {
        std::size_t excess = length - maxBytes;
        // Example: 52 characters, limit 49, cursor 10: units 7 to 9 go and the cursor moves to 7.
        // With the cursor at 2, the cut starts at 0 and also takes the character after the cursor.
        std::size_t from = cursor >= excess ? cursor - excess : 0;
        std::size_t to = from + excess;
        for (std::size_t i = to; i < length; ++i) text[i - excess] = text[i];
        length -= excess;
        cursor = from;
        if (refusal == Refusal::None) refusal = Refusal::Length;
    }
    // No zero is written after the shortened text; units past this length are leftovers.
    result.length = length;
    result.cursor = cursor;
    result.refusal = refusal;
    return result;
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
        // Written as length + 1 < cap so that a cap of 0 cannot wrap around. The loop runs on
        // after the buffer is full, so characters > length tells that the text was cut, and
        // sendable covers the cut part too.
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
        // Any limit other than the nickname's gets the chat text.
        return maxBytes == NICK_INPUT_MAX_BYTES ? NICK_INPUT_FULL_TEXT : CHAT_INPUT_FULL_TEXT;
    }
    return nullptr;
}

void refusalMessage(const Fit& fit, std::size_t maxBytes, char* out, std::size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    const char* text = refusalText(fit.refusal, maxBytes);
    if (text == nullptr) return;
    const bool named = fit.refusal == Refusal::Character && fit.leftOut[0] != '\0';
    // Entries are separated by blanks, so a blank means more than one was left out.
    if (named && std::strchr(fit.leftOut, ' ') != nullptr) text = REFUSED_CHARACTERS_TEXT;
    std::size_t length = 0;
    for (const char* part : {text, named ? ": " : "", named ? fit.leftOut : ""}) {
        for (; *part != '\0' && length + 1 < cap; ++part) out[length++] = *part;
    }
    out[length] = '\0';
}

NicknameFault nicknameFault(const char* wire, std::size_t length) {
    if (length == 0) return NicknameFault::Empty;
    // Tested before the length, so an overlong nickname with a colon is reported as Colon.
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
