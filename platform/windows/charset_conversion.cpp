#include "charset_conversion.h"

#include <windows.h>

#include <cstring>

namespace codepage {

struct CharsetConversion {
    UINT to;
    UINT from;
};

namespace {

// The Windows code page of an iconv name: "UTF-8", or "CP" and a number. 0 for none.
UINT codePageOf(const char* name) {
    if (std::strcmp(name, "UTF-8") == 0) return CP_UTF8;
    if (std::strncmp(name, "CP", 2) != 0 || name[2] == '\0') return 0;
    UINT number = 0;
    for (const char* digit = name + 2; *digit; ++digit) {
        if (*digit < '0' || *digit > '9' || number > 65535) return 0;
        number = number * 10 + static_cast<UINT>(*digit - '0');
    }
    return IsValidCodePage(number) ? number : 0;
}

}   // namespace

CharsetConversion* openConversion(const char* to, const char* from) {
    UINT target = 0;
    if (to) {
        target = codePageOf(to);
    } else {
        // A program without a console still has the OEM code page its console would use.
        target = GetConsoleOutputCP();
        if (target == 0) target = GetOEMCP();
    }
    UINT source = codePageOf(from);
    if (target == 0 || source == 0) return nullptr;
    return new CharsetConversion{target, source};
}

void closeConversion(CharsetConversion* conversion) { delete conversion; }

std::size_t convertOne(CharsetConversion* conversion, const char* in, std::size_t length, char* out, std::size_t cap) {
    // One unit is one character, two UTF-16 units at most.
    wchar_t wide[4];
    int wideLength = MultiByteToWideChar(conversion->from, MB_ERR_INVALID_CHARS, in, static_cast<int>(length), wide, 4);
    if (wideLength <= 0) return 0;
    // Windows gives a byte that its code page leaves undefined (0x98 of 1251) as the
    // C1 control of the same number; iconv refuses it, and so does this layer.
    if (conversion->from != CP_UTF8 && wideLength == 1 && wide[0] >= 0x80 && wide[0] <= 0x9F) return 0;
    // UTF-8 has a form for everything; a code page must not stand in a look-alike
    // ("best fit") or its default character for a character it lacks.
    const bool toUtf8 = conversion->to == CP_UTF8;
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(conversion->to, toUtf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, wideLength, out,
                                      static_cast<int>(cap), nullptr, toUtf8 ? nullptr : &usedDefault);
    if (written <= 0 || usedDefault) return 0;
    return static_cast<std::size_t>(written);
}

}   // namespace codepage
