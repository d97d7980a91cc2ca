#include "codepage_converter.h"

#include <windows.h>

#include <cstring>

namespace codepage {
namespace {

constexpr UINT WIRE_CODE_PAGE = 1251;
constexpr UINT NO_CODE_PAGE = 0;

// The names the programs use; any other has no conversion here.
UINT codePageNamed(const char* name) {
    if (!name) {
        UINT console = GetConsoleOutputCP();
        return console ? console : GetOEMCP();
    }
    struct Named { const char* name; UINT codePage; };
    static const Named names[] = {
        {"UTF-8", CP_UTF8}, {"ASCII", 20127}, {"CP866", 866}, {"CP1251", 1251}, {"CP1252", 1252},
    };
    for (const Named& named : names)
        if (std::strcmp(name, named.name) == 0) return named.codePage;
    return NO_CODE_PAGE;
}

}  // namespace

CharsetConverter::CharsetConverter(const char* target) {
    if (target && std::strcmp(target, TO_WIRE) == 0) {
        from_ = CP_UTF8;
        to_ = WIRE_CODE_PAGE;
    } else {
        from_ = WIRE_CODE_PAGE;
        to_ = codePageNamed(target);
    }
}

CharsetConverter::~CharsetConverter() = default;

std::size_t CharsetConverter::convert(const char* in, std::size_t length, char* out, std::size_t cap) {
    if (to_ == NO_CODE_PAGE || length == 0 || length > 8 || cap == 0) return 0;
    wchar_t wide[4];
    int wideLength = MultiByteToWideChar(from_, MB_ERR_INVALID_CHARS, in, static_cast<int>(length), wide, 4);
    if (wideLength <= 0) return 0;
    // The byte that 1251 leaves undefined (0x98) comes back as a C1 control or a
    // private character: neither may reach a console.
    if (from_ == WIRE_CODE_PAGE && wideLength == 1 &&
        ((wide[0] >= 0x80 && wide[0] <= 0x9F) || (wide[0] >= 0xE000 && wide[0] <= 0xF8FF)))
        return 0;
    BOOL usedDefault = FALSE;
    // UTF-8 takes no default-character flag; every other target says when it had no form.
    BOOL* missing = to_ == CP_UTF8 ? nullptr : &usedDefault;
    DWORD flags = to_ == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int written = WideCharToMultiByte(to_, flags, wide, wideLength, out, static_cast<int>(cap), nullptr, missing);
    if (written <= 0 || usedDefault) return 0;
    return static_cast<std::size_t>(written);
}

}  // namespace codepage
