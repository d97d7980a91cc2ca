/*
 * Turns a page's text into bytes for the Server, or into the reason to refuse it. Both conversions
 * go through toWire(), which clears out first and fills it only when the whole text fits; a
 * nickname's own rules are then checked on the converted bytes.
 */
#include "page_input.h"

#include "input_rules.h"

#include <cstring>

namespace {

// The text in the wire's code page, whole or not at all: a character the code page
// cannot hold (a lone surrogate included) is refused, never sent as '?'.
PageInput toWire(const QString& text, std::size_t maxLength, char (&out)[PAGE_INPUT_CAPACITY], std::size_t* length) {
    std::memset(out, 0, sizeof out);
    if (text.isEmpty()) return PageInput::Empty;
    char wire[PAGE_INPUT_CAPACITY] = {};
    const inputrules::WireText converted = inputrules::toWire(QStringView(text).utf16(),
                                                              static_cast<std::size_t>(text.size()), wire, sizeof wire);
    if (!converted.sendable) return PageInput::NotInCodePage;
    if (converted.characters > maxLength) return PageInput::TooLong;
    // out was zeroed whole and holds one byte more than the longest text, so the copy stays
    // zero-terminated.
    std::memcpy(out, wire, converted.length);
    *length = converted.length;
    return PageInput::Fits;
}

}   // namespace

PageInput nicknameToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]) {
    std::size_t length = 0;
    // The limit here is the buffer's; nicknameFault() below applies the nickname's own. By then
    // out is filled, which is why a name refused for a colon or its length is wiped again.
    const PageInput input = toWire(text, CHAT_TEXT_MAX_LENGTH, out, &length);
    if (input != PageInput::Fits) return input;
    switch (inputrules::nicknameFault(out, length)) {
    case inputrules::NicknameFault::None:
        return PageInput::Fits;
    case inputrules::NicknameFault::Empty:
        return PageInput::Empty;
    case inputrules::NicknameFault::Colon:
        std::memset(out, 0, sizeof out);
        return PageInput::Forbidden;
    case inputrules::NicknameFault::TooLong:
        break;
    }
    std::memset(out, 0, sizeof out);
    return PageInput::TooLong;
}

PageInput chatTextToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]) {
    std::size_t length = 0;
    return toWire(text, CHAT_TEXT_MAX_LENGTH, out, &length);
}
