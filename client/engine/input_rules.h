// What the nickname and the message inputs take: only characters that code page
// 1251 holds (each then one byte on the wire), and no more bytes than one message
// carries. A front end fits every edit, typed or pasted, as it happens, and tells
// the user why something was not taken, instead of sending '?' or cutting the text
// without a word.
//
// Texts here are UTF-16, as every front end holds them (QString, the wide Win32
// edit controls); toWire is the one way from them to the wire.
#pragma once

#include "chat_protocol.h"

#include <cstddef>

namespace inputrules {

// The most bytes of code page 1251 in each input.
inline constexpr std::size_t CHAT_INPUT_MAX_BYTES = CHAT_TEXT_MAX_LENGTH;   // 98
inline constexpr std::size_t NICK_INPUT_MAX_BYTES = NICK_MAX_LENGTH;        // 49

enum class Refusal {
    None,        // the edit was taken as it is
    Character,   // a character without a form in code page 1251, or a control character, was left out
    Length,      // the text would be longer than the input takes; the end of what was typed was left out
};

// What the user is told (UTF-8). The character text is the same for both inputs.
inline constexpr const char* REFUSED_CHARACTER_TEXT = "Этот символ нельзя отправить";
inline constexpr const char* REFUSED_CHARACTERS_TEXT = "Эти символы нельзя отправить";
inline constexpr const char* CHAT_INPUT_FULL_TEXT = "В одно сообщение входит не больше 98 знаков";
inline constexpr const char* NICK_INPUT_FULL_TEXT = "В ник входит не больше 49 знаков";

// What a user may send: the code page 1251 byte of a Unicode character, or -1 when it
// has none. Control characters (below U+0020, and U+007F) count as having none: a
// line feed or a zero would break the message, and the others garble what the peers see.
int wireByte(char32_t character);

struct WireText {
    std::size_t length;       // the bytes written, without the zero
    std::size_t characters;   // the bytes the whole text takes: one per character
    bool sendable;            // every character has its byte: no '?' stands in for one
};

// The one way from what the user typed to the wire: every character (a surrogate
// pair is one) its byte (wireByte), '?' for one without. Written into out (capacity
// cap, always zero-terminated), cut after cap - 1 bytes.
WireText toWire(const char16_t* text, std::size_t length, char* out, std::size_t cap);

// Room for the characters a fit names as left out: a dozen of the longest, and "…".
inline constexpr std::size_t LEFT_OUT_SIZE = 64;

struct Fit {
    std::size_t length;   // the text's new length, in UTF-16 units
    std::size_t cursor;   // where the cursor goes
    Refusal refusal;      // why something was left out; Character wins over Length
    // The characters left out for want of a byte, each once, in the order met,
    // UTF-8, a blank between them; a control character as "U+000A". "…" ends a list
    // that did not fit. Empty unless the refusal is Character.
    char leftOut[LEFT_OUT_SIZE];
};

// Fits an edited text in place: leaves out every character without a code page 1251
// form (a surrogate pair is one character), then, while the text still takes more
// than `maxBytes`, the characters just before `cursor`, which is where the edit
// ended (typing and pasting leave the cursor after what they put in).
Fit fitInput(char16_t* text, std::size_t length, std::size_t cursor, std::size_t maxBytes);

// What to tell the user for a refusal in the input that takes `maxBytes`; nullptr for None.
const char* refusalText(Refusal refusal, std::size_t maxBytes);

// What to tell the user after `fit`, UTF-8, into out (cap bytes): refusalText, and for
// characters left out which they were ("Эти символы нельзя отправить: é 😀"). Empty
// when nothing was refused.
void refusalMessage(const Fit& fit, std::size_t maxBytes, char* out, std::size_t cap);

// The nickname's rules, on its code page 1251 bytes, checked as the user is done.
enum class NicknameFault {
    None,
    Empty,
    Colon,     // ':' ends a nickname on the wire
    TooLong,   // more than NICK_MAX_LENGTH bytes
};

NicknameFault nicknameFault(const char* wire, std::size_t length);

// What the user is told, and the caption of the message box that tells it; nullptr for None.
inline constexpr const char* NICK_EMPTY_TEXT = "Заполните поле \"ник\"";
inline constexpr const char* NICK_EMPTY_CAPTION = "Заполнены не все поля";
inline constexpr const char* NICK_COLON_TEXT = "В нике не должно быть символа \":\"";
inline constexpr const char* NICK_COLON_CAPTION = "Поле заполнено неправильно";
const char* nicknameFaultText(NicknameFault fault);
const char* nicknameFaultCaption(NicknameFault fault);

}   // namespace inputrules
