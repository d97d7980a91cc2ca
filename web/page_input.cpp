#include "page_input.h"

#include "codepage.h"

#include <cstring>

namespace {

// One code page byte is never more than three bytes of UTF-8, and no character
// takes fewer than one: an input longer than this cannot fit any message.
constexpr std::size_t LONGEST_FITTING_UTF8 = codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE * CHAT_TEXT_MAX_LENGTH;

PageInput toWire(const char* utf8, std::size_t length, std::size_t maxLength, const char* forbidden,
                 char (&out)[PAGE_INPUT_CAPACITY]) {
    std::memset(out, 0, sizeof out);
    if (length == 0) return PageInput::Empty;
    if (length > LONGEST_FITTING_UTF8) return PageInput::TooLong;

    // Every character becomes one byte, '?' where the code page has none: the bytes
    // shown again must give back exactly what came, or something did not fit.
    char wire[LONGEST_FITTING_UTF8 + 1] = {};
    const std::size_t wireLength = codepage::utf8ToWire(utf8, length, wire, sizeof wire);
    char shown[codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE * LONGEST_FITTING_UTF8 + 1] = {};
    const std::size_t shownLength = codepage::utf8Decoder().decode(wire, wireLength, shown, sizeof shown);
    if (shownLength != length || std::memcmp(shown, utf8, length) != 0) {
        // A zero byte stops the conversion short; it is no character of a message.
        return std::memchr(utf8, '\0', length) ? PageInput::Forbidden : PageInput::NotInCodePage;
    }
    for (std::size_t i = 0; i < wireLength; ++i) {
        if (std::strchr(forbidden, wire[i])) return PageInput::Forbidden;
    }
    if (wireLength > maxLength) return PageInput::TooLong;
    std::memcpy(out, wire, wireLength);
    return PageInput::Fits;
}

}  // namespace

PageInput nicknameToWire(const char* utf8, std::size_t length, char (&out)[PAGE_INPUT_CAPACITY]) {
    return toWire(utf8, length, NICK_MAX_LENGTH, "\n\r:", out);
}

PageInput chatTextToWire(const char* utf8, std::size_t length, char (&out)[PAGE_INPUT_CAPACITY]) {
    return toWire(utf8, length, CHAT_TEXT_MAX_LENGTH, "\n\r", out);
}
