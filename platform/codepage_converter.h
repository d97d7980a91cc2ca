// Converting one character at a time between the wire's code page and another
// character set: iconv on POSIX (posix/codepage_converter.cpp), the Windows code
// page services on Windows (windows/). codepage.cpp builds its tables on it.
#pragma once

#include <cstddef>

namespace codepage {

class CharsetConverter {
public:
    // From the wire's code page to target (see WireDecoder for the names), or from
    // UTF-8 to the wire's code page when target is TO_WIRE.
    explicit CharsetConverter(const char* target);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // Converts in[0..length), one character, into out (capacity cap). Returns the
    // length written, or 0 when the character has no form in the target set (or the
    // conversion could not be opened).
    std::size_t convert(const char* in, std::size_t length, char* out, std::size_t cap);

    static constexpr const char* TO_WIRE = "\x01to-wire";

private:
    void* state_ = nullptr;   // the backend's conversion
    unsigned from_ = 0;       // Windows: code page numbers
    unsigned to_ = 0;
};

}  // namespace codepage
