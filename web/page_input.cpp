/*
 * Turns a page's text into wire bytes one character at a time and stops at the first broken rule;
 * nicknames and chat texts share the loop.
 */
#include "page_input.h"

#include "input_rules.h"

#include <QList>

#include <cstring>

namespace {

PageInput toWire(const QString& text, std::size_t maxLength, bool isNickname, char (&out)[PAGE_INPUT_CAPACITY]) {
    std::memset(out, 0, sizeof out);
    if (text.isEmpty()) return PageInput::Empty;
    // A lone surrogate comes out as its own value, which has no byte either.
    char wire[PAGE_INPUT_CAPACITY] = {};
    std::size_t length = 0;
    for (uint character : text.toUcs4()) {
        const int byte = inputrules::wireByte(static_cast<char32_t>(character));
        if (byte < 0) return PageInput::NotInCodePage;
        if (isNickname && byte == ':') return PageInput::Forbidden;
        // Tested before storing, so exactly maxLength bytes still fit and wire keeps its last
        // zero.
        if (length == maxLength) return PageInput::TooLong;
        wire[length++] = static_cast<char>(byte);
    }
    // Reached only when every character passed: a refused text leaves out all zeros.
    std::memcpy(out, wire, length);
    return PageInput::Fits;
}

}   // namespace

PageInput nicknameToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]) {
    return toWire(text, NICK_MAX_LENGTH, true, out);
}

PageInput chatTextToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]) {
    return toWire(text, CHAT_TEXT_MAX_LENGTH, false, out);
}
