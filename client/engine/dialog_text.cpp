/*
 * Builds a line of UTF-8 text in a fixed buffer and hands finished lines to the dialog. The
 * appending methods all write at length_ and return the object, so calls chain; text that does not
 * fit is cut. The dialog functions do nothing for a null dialog, which lets recordLeaving write to
 * the transcript alone.
 */
#include "dialog_text.h"

#include "codepage.h"

#include <charconv>
#include <cstring>

DialogText& DialogText::text(const char* utf8) {
    std::size_t count = std::strlen(utf8);
    // Relies on length_ staying below CAPACITY; otherwise this unsigned subtraction would wrap to
    // a huge room.
    std::size_t room = CAPACITY - 1 - length_;
    if (count > room) {
        // With room for 5 bytes, "Привет" would be cut inside its third letter; the loop steps
        // back to 4 and keeps two whole letters.
        count = room;
        // Never leave half a character behind: back up to a lead byte.
        while (count > 0 && (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) --count;
    }
    std::memcpy(buffer_ + length_, utf8, count);
    length_ += count;
    buffer_[length_] = '\0';
    return *this;
}

DialogText& DialogText::wire(const char* bytes, std::size_t maxLength) {
    // Bounded, so a wire field filled to its end without a zero is not read past.
    std::size_t count = strnlen(bytes, maxLength);
    length_ += codepage::utf8Decoder().decode(bytes, count, buffer_ + length_, CAPACITY - length_);
    return *this;
}

DialogText& DialogText::number(int value) {
    char digits[16];
    // One byte kept for the terminating zero, which a full conversion would lack room for.
    auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
    *result.ptr = '\0';
    return text(digits);
}

namespace dialog {

void appendLine(DialogPort* dialog, int list, const DialogText& line) {
    if (dialog) dialog->appendLine(list, line.c_str());
}

void replaceLine(DialogPort* dialog, int list, int row, const DialogText& line) {
    if (dialog) dialog->replaceLine(list, row, line.c_str());
}

void setControlText(DialogPort* dialog, int control, const char* utf8) {
    if (dialog) dialog->setControlText(control, utf8);
}

void showControl(DialogPort* dialog, int control) {
    if (dialog) dialog->showControl(control);
}

void setTitle(DialogPort* dialog, const DialogText& title) {
    if (dialog) dialog->setTitle(title.c_str());
}

void appendChatLine(DialogPort* dialog, const DialogText& line, const ChatLineParts& parts) {
    if (dialog) dialog->appendChatLine(line.c_str(), parts);
}

}   // namespace dialog
