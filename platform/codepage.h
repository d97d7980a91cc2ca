// Conversion between the wire's code page and the local character sets.
//
// Every nickname and text on the wire is code page 1251, the same on both sides of
// a chat and never converted on its way. People see them in the terminal's or the
// toolkit's character set, so the programs convert copies at the edges and
// never the bytes that are sent on. The tables are built through the system's
// own conversions (charset_conversion.h), which is why this layer lives here.
#pragma once

#include <cstddef>

namespace codepage {

// The most bytes one wire byte takes once shown: three in UTF-8, two as "^X".
inline constexpr int MAX_SHOWN_BYTES_PER_WIRE_BYTE = 3;

// How bytes below 0x20 and 0x7F are shown. A terminal must never receive them raw:
// a peer could otherwise move the cursor, recolour or retitle the operator's console.
enum class Controls {
    Keep,           // copied through unchanged (a toolkit widget shows them harmlessly)
    CaretNotation   // shown as "^[" for ESC, "^J" for LF, "^?" for DEL, ...
};

// Converts code page 1251 bytes to another character set, byte by byte, through a
// table built once (charset_conversion.h). Bytes without a form in the target set become '?'.
class WireDecoder {
public:
    // targetCharset: a character set as iconv names it ("UTF-8", "CP866"; on Windows
    // only "UTF-8" and "CP" with a code page number); nullptr means the one people see: on POSIX the current
    // locale's character set (nl_langinfo(CODESET)), on Windows the console's code
    // page, or the OEM code page when there is no console (what CharToOemA gives).
    explicit WireDecoder(const char* targetCharset, Controls controls);

    // Converts in[0..length) into out (capacity cap), always zero-terminated, never
    // cutting a character in half. Returns the length written without the zero.
    std::size_t decode(const char* in, std::size_t length, char* out, std::size_t cap) const;

    // The same for a zero-terminated input.
    std::size_t decode(const char* text, char* out, std::size_t cap) const;

private:
    static constexpr int MAX_FORM = 8;   // longest form of one byte in the target set
    struct Form {
        unsigned char length;
        char bytes[MAX_FORM];
    };
    Form forms_[256];
};

// The one decoder for toolkit widgets: UTF-8, control bytes kept (a widget shows
// them harmlessly).
const WireDecoder& utf8Decoder();

// The code page 1251 byte of a Unicode character, or -1 when the code page has none,
// by a table built once from the system's conversion. ASCII is its own byte, control
// characters too: which characters a user may send is the inputs' rule (input_rules.h).
int wireByteOf(char32_t character);

}   // namespace codepage
