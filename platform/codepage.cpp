#include "codepage.h"

#include "charset_conversion.h"

#include <cstdint>
#include <cstring>

namespace codepage {
namespace {

// Length of the UTF-8 sequence that starts with lead, or 0 for a byte that cannot start one.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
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

}   // namespace

WireDecoder::WireDecoder(const char* targetCharset, Controls controls) {
    CharsetConversion* conversion = openConversion(targetCharset, WIRE_CODEPAGE);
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

std::size_t utf8ToWire(const char* in, std::size_t length, char* out, std::size_t cap) {
    if (cap == 0) return 0;
    CharsetConversion* conversion = openConversion(WIRE_CODEPAGE, "UTF-8");
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < length && written < cap - 1) {
        unsigned char lead = static_cast<unsigned char>(in[i]);
        std::size_t sequence = utf8SequenceLength(lead);
        if (sequence == 1) {
            out[written++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        bool whole = sequence != 0 && i + sequence <= length;
        for (std::size_t k = 1; whole && k < sequence; ++k)
            whole = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        char form[4];
        std::size_t converted = 0;
        if (whole && conversion) converted = convertOne(conversion, in + i, sequence, form, sizeof form);
        out[written++] = converted == 1 ? form[0] : '?';
        i += whole ? sequence : 1;
    }
    out[written] = '\0';
    closeConversion(conversion);
    return written;
}

}   // namespace codepage
