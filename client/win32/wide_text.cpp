#include "wide_text.h"

#include <windows.h>

namespace {

// The wire's code page, by number: the ANSI page (CP_ACP) is 1252 on an English Windows.
constexpr UINT WIRE_CODE_PAGE = 1251;

}   // namespace

WideText::WideText(const char* utf8) {
    // Invalid UTF-8 becomes U+FFFD; a text too long for the buffer, which the engine
    // never hands over, stays empty.
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer_, static_cast<int>(CAPACITY)) == 0) buffer_[0] = L'\0';
}

std::size_t wireFromWide(const wchar_t* text, char* out, std::size_t cap) {
    if (cap == 0) return 0;
    std::size_t written = 0;
    // One character at a time: a character is one byte in code page 1251, a
    // surrogate pair included ('?'), so the cut never falls inside one.
    for (std::size_t i = 0; text[i] != L'\0' && written < cap - 1; ++i) {
        int units = IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1]) ? 2 : 1;
        char form = '?';
        BOOL usedDefault = FALSE;
        // No "best fit" look-alikes: a character without a form of its own is '?'.
        int length = WideCharToMultiByte(WIRE_CODE_PAGE, WC_NO_BEST_FIT_CHARS, text + i, units, &form, 1, nullptr,
                                         &usedDefault);
        out[written++] = length == 1 && !usedDefault ? form : '?';
        i += static_cast<std::size_t>(units - 1);
    }
    out[written] = '\0';
    return written;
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
