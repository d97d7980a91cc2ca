#include "codepage.h"

#include "charset_conversion.h"
#include "chat_protocol.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace codepage {
namespace {

// The wire's code page as the system's conversion names it: "CP1251".
struct WireCharset {
    char name[16] = "CP";
    WireCharset() {
        char* end = std::to_chars(name + 2, name + sizeof name - 1, WIRE_CODE_PAGE).ptr;
        *end = '\0';
    }
};

const char* wireCharset() {
    static const WireCharset charset;
    return charset.name;
}

bool isPlainAscii(char byte) { return byte >= 0x20 && byte < 0x7F; }

// Eight bytes at a time: true when none of them is below 0x20 or above 0x7E. The
// borrows and carries of the sums cross into a neighbour only from a byte that is
// itself outside the range, so the whole word's answer is exact.
bool allPlainAscii(const char* bytes) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    std::uint64_t below = (word - ONES * 0x20) & ~word & HIGH_BITS;
    std::uint64_t above = ((word + ONES) | word) & HIGH_BITS;   // 0x7F + 1 sets its high bit
    return (below | above) == 0;
}

// The characters of code page 1251's upper half, by byte, from the system's own
// conversion; 0 where a byte has none.
struct UpperHalf {
    char32_t characters[128] = {};

    UpperHalf() {
        CharsetConversion* conversion = openConversion("UTF-8", wireCharset());
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char in = static_cast<char>(byte);
            char utf8[8] = {};
            const std::size_t length = conversion ? convertOne(conversion, &in, 1, utf8, sizeof utf8) : 0;
            characters[byte - 0x80] = decodeOne(reinterpret_cast<const unsigned char*>(utf8), length);
        }
        closeConversion(conversion);
    }

    // The one character of a byte's UTF-8 form: two or three bytes, as every
    // character of the code page's upper half takes.
    static char32_t decodeOne(const unsigned char* bytes, std::size_t length) {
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

}   // namespace

WireDecoder::WireDecoder(const char* targetCharset, Controls controls) {
    CharsetConversion* conversion = openConversion(targetCharset, wireCharset());
    for (int byte = 0; byte < 256; ++byte) {
        Form& form = forms_[byte];
        form = Form{};   // decode() copies whole slots
        char in = static_cast<char>(byte);
        bool control = byte < 0x20 || byte == 0x7F;
        if (control && controls == Controls::CaretNotation) {
            form.length = 2;
            form.bytes[0] = '^';
            form.bytes[1] = static_cast<char>(byte == 0x7F ? '?' : byte + '@');
            continue;
        }
        if (byte < 0x80) {   // ASCII is the same in every set we target
            form.length = 1;
            form.bytes[0] = in;
            continue;
        }
        std::size_t length = 0;
        if (conversion) length = convertOne(conversion, &in, 1, form.bytes, MAX_FORM);
        if (length == 0) {
            form.length = 1;
            form.bytes[0] = '?';
        } else {
            form.length = static_cast<unsigned char>(length);
        }
    }
    closeConversion(conversion);
}

std::size_t WireDecoder::decode(const char* in, std::size_t length, char* out, std::size_t cap) const {
    if (cap == 0) return 0;
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < length) {
        // Printable ASCII is the same in every target set, and most texts are nothing
        // else: a run of it is one copy, without the table.
        std::size_t runEnd = i;
        while (length - runEnd >= 8 && allPlainAscii(in + runEnd)) runEnd += 8;
        while (runEnd < length && isPlainAscii(in[runEnd])) ++runEnd;
        std::size_t room = cap - 1 - written;
        std::size_t run = runEnd - i < room ? runEnd - i : room;
        std::memcpy(out + written, in + i, run);
        written += run;
        i += run;
        if (i < runEnd || i == length) break;
        const Form& form = forms_[static_cast<unsigned char>(in[i])];
        if (written + form.length > cap - 1) break;
        // A whole slot is one fixed-size copy while it fits; near cap only its length.
        std::memcpy(out + written, form.bytes, written + MAX_FORM < cap ? MAX_FORM : form.length);
        written += form.length;
        ++i;
    }
    out[written] = '\0';
    return written;
}

std::size_t WireDecoder::decode(const char* text, char* out, std::size_t cap) const {
    return decode(text, std::strlen(text), out, cap);
}

const WireDecoder& utf8Decoder() {
    static const WireDecoder decoder("UTF-8", Controls::Keep);
    return decoder;
}

int wireByteOf(char32_t character) {
    if (character < 0x80) return static_cast<int>(character);
    const UpperHalf& table = upperHalf();
    for (int i = 0; i < 128; ++i) {
        if (table.characters[i] == character) return 0x80 + i;
    }
    return -1;
}

}   // namespace codepage
