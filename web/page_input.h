// What a browser sends, held to the Client's input rules (input_rules.h) before
// anything goes to the Server.
//
// The page already refuses what does not fit as it is typed; a page that was
// changed, or a socket without a page, is refused here all the same. A text with a
// character the code page cannot hold is refused whole, never sent with '?' in
// its place, and nothing is cut.
#pragma once

#include "chat_protocol.h"

#include <QString>

#include <cstddef>

enum class PageInput {
    Fits,   // out holds the code page 1251 bytes, zero-terminated
    Empty,
    TooLong,         // more bytes than the message carries
    NotInCodePage,   // a character that code page 1251 cannot hold, or a control character
    Forbidden        // ':' in a nickname
};

// The capacity that every conversion below needs: the longest message and a zero.
inline constexpr std::size_t PAGE_INPUT_CAPACITY = CHAT_TEXT_MAX_LENGTH + 1;

// A nickname: by the nickname's rules (inputrules::nicknameFault), 1 to NICK_MAX_LENGTH bytes, no ':'.
PageInput nicknameToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]);

// A chat text: 1 to CHAT_TEXT_MAX_LENGTH bytes.
PageInput chatTextToWire(const QString& text, char (&out)[PAGE_INPUT_CAPACITY]);
