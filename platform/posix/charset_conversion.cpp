/*
 * Keeps one iconv descriptor in a heap object: openConversion creates it, convertOne reuses it
 * call after call, and closeConversion frees both.
 */
#include "charset_conversion.h"

#include <iconv.h>
#include <langinfo.h>

namespace codepage {

struct CharsetConversion {
    iconv_t descriptor;
};

CharsetConversion* openConversion(const char* to, const char* from) {
    // A null target means the charset of the current LC_CTYPE locale.
    iconv_t descriptor = iconv_open(to ? to : nl_langinfo(CODESET), from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return new CharsetConversion{descriptor};
}

void closeConversion(CharsetConversion* conversion) {
    if (conversion == nullptr) return;
    iconv_close(conversion->descriptor);
    delete conversion;
}

std::size_t convertOne(CharsetConversion* conversion, const char* in, std::size_t length, char* out, std::size_t cap) {
    iconv_t cd = conversion->descriptor;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = length;
    std::size_t outLeft = cap;
    // Invalid input, a cut-off sequence and a full buffer all give 0, though out may already hold
    // some bytes.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Writes the closing shift sequence of a stateful charset.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    return cap - outLeft;
}

}   // namespace codepage
