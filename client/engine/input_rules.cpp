#include "input_rules.h"

#include "codepage.h"

#include <cstring>
#include <initializer_list>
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
            characters[byte - 0x80] = decodeOne(utf8, length);
        }
    }

    // The one character of a short UTF-8 text; 0 for '?', which stands for none.
    static char32_t decodeOne(const char* utf8, std::size_t length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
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

// A bounded list of the characters left out, for the user to be told which.
class LeftOut {
public:
    explicit LeftOut(char (&out)[LEFT_OUT_SIZE]) : out_(out) { out_[0] = '\0'; }

    void add(char32_t character) {
        char one[12] = {};
        encode(character, one);
        if (contains(one) || full_) return;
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
    static void encode(char32_t c, char (&out)[12]) {
        auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
        if (c < 0x20 || c == 0x7F) {
            const char* digits = "0123456789ABCDEF";
            const char text[] = {'U', '+', '0', '0', digits[(c >> 4) & 0xF], digits[c & 0xF], '\0'};
            std::memcpy(out, text, sizeof text);
        } else if (c < 0x80) {
            out[0] = byte(c);
        } else if (c < 0x800) {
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
            const bool starts = at == out_ || at[-1] == ' ';
            const bool ends = at[size] == '\0' || at[size] == ' ';
            if (starts && ends) return true;
        }
        return false;
    }
    void append(const char* text) {
        const std::size_t size = std::strlen(text);
        std::memcpy(out_ + length_, text, size + 1);
        length_ += size;
    }

    char* out_;
    std::size_t length_ = 0;
    bool full_ = false;
};

template <typename Unit>
char32_t characterAt(const Unit* text, std::size_t i, std::size_t units) {
    const auto unit = [&](std::size_t at) {
        return static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[at]));
    };
    if (units == 2) return 0x10000 + ((unit(i) - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
    return unit(i);
}

template <typename Unit>
Fit fit(Unit* text, std::size_t length, std::size_t cursor, std::size_t maxBytes) {
    if (cursor > length) cursor = length;
    Refusal refusal = Refusal::None;
    Fit result{};
    LeftOut leftOut(result.leftOut);
    // Leave out what has no byte, keeping the cursor on the same character.
    std::size_t kept = 0;
    std::size_t keptCursor = cursor;
    for (std::size_t i = 0; i < length;) {
        std::size_t units = characterUnits(text, length, i);
        bool sendable = units == 1 &&
                        wireByte(static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]))) >= 0;
        if (sendable) {
            text[kept++] = text[i];
        } else {
            refusal = Refusal::Character;
            leftOut.add(characterAt(text, i, units));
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
    result.length = length;
    result.cursor = cursor;
    result.refusal = refusal;
    return result;
}

}   // namespace

int wireByte(char32_t character) {
    if (character < 0x20 || character == 0x7F) return -1;
    if (character < 0x80) return static_cast<int>(character);
    const UpperHalf& table = upperHalf();
    for (int i = 0; i < 128; ++i) {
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
    if (named && std::strchr(fit.leftOut, ' ') != nullptr) text = REFUSED_CHARACTERS_TEXT;
    std::size_t length = 0;
    for (const char* part : {text, named ? ": " : "", named ? fit.leftOut : ""}) {
        for (; *part != '\0' && length + 1 < cap; ++part) out[length++] = *part;
    }
    out[length] = '\0';
}

}   // namespace inputrules
