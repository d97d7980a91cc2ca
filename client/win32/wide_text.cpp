#include "wide_text.h"

#include "input_rules.h"

#include <windows.h>

#include <cwchar>

WideText::WideText(const char* utf8) {
    // Invalid UTF-8 becomes U+FFFD; a text too long for the buffer, which the engine
    // never hands over, stays empty.
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer_, static_cast<int>(CAPACITY)) == 0) buffer_[0] = L'\0';
}

std::size_t wireFromWide(const wchar_t* text, char* out, std::size_t cap) {
    // The windows' UTF-16 in the engine's unit type.
    const std::u16string units(text, text + std::wcslen(text));
    return inputrules::toWire(units.data(), units.size(), out, cap).length;
}

std::size_t controlWireText(HWND dialog, int control, char* out, std::size_t cap) {
    constexpr std::size_t MOST_READ = 256;
    wchar_t text[MOST_READ] = {};
    // A surrogate pair counts as one character: read one unit more than is kept.
    std::size_t read = cap < MOST_READ ? cap + 1 : MOST_READ;
    GetDlgItemTextW(dialog, control, text, static_cast<int>(read));
    return wireFromWide(text, out, cap);
}

std::string utf8FromWide(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}
