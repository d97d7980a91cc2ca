// Building what the engine shows in its dialogs, and handing it over.
//
// The dialogs take UTF-8; the engine holds nicknames and texts in the wire's
// code page 1251. A DialogText is put together from the program's own texts
// (UTF-8 literals), wire bytes (converted here) and numbers, in one bounded
// buffer: a piece that does not fit is cut at a whole character.
#pragma once

#include "dialog_port.h"

#include <cstddef>

class DialogText {
public:
    // Large enough for the longest line: a program text, a 49-byte nickname and a
    // 99-byte text, each wire byte taking at most three bytes in UTF-8.
    static constexpr std::size_t CAPACITY = 640;

    DialogText() = default;
    explicit DialogText(const char* utf8) { text(utf8); }

    DialogText& text(const char* utf8);                           // the program's own text
    DialogText& wire(const char* bytes, std::size_t maxLength);   // code page 1251, up to a zero
    DialogText& number(int value);

    const char* c_str() const { return buffer_; }
    std::size_t size() const { return length_; }

private:
    char buffer_[CAPACITY] = {};
    std::size_t length_ = 0;
};

// The dialog calls, skipped while there is no dialog to report to.
namespace dialog {
void appendLine(DialogPort* dialog, int list, const DialogText& line);
void replaceLine(DialogPort* dialog, int list, int row, const DialogText& line);
void setControlText(DialogPort* dialog, int control, const char* utf8);
void showControl(DialogPort* dialog, int control);
void setTitle(DialogPort* dialog, const DialogText& title);
void appendChatLine(DialogPort* dialog, const DialogText& line, const ChatLineParts& parts);
}   // namespace dialog
