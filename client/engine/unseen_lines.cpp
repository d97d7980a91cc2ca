/*
 * Counts lines added out of view, clears the count once the newest line shows, and words the sign
 * from it.
 */
#include "unseen_lines.h"

#include "dialog_text.h"

#include <cstring>

namespace unseen {

void lineAdded(UnseenLines& unseen, bool newestInView) {
    if (newestInView) {
        unseen.count = 0;
    } else if (unseen.count < 1000000000) {
        // The count stops at 1000000000, so the int never overflows.
        ++unseen.count;
    }
}

void newestShown(UnseenLines& unseen) { unseen.count = 0; }

bool signShown(const UnseenLines& unseen) { return unseen.count > 0; }

void signText(const UnseenLines& unseen, char* out, std::size_t cap) {
    if (cap == 0) return;
    DialogText text = DialogText("Новые строки ниже (").number(unseen.count).text(")");
    std::size_t length = std::strlen(text.c_str());
    if (length >= cap) {
        // Cuts between whole UTF-8 characters: while the first byte left out is a continuation
        // byte, the cut moves back.
        length = cap - 1;
        while (length > 0 && (static_cast<unsigned char>(text.c_str()[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out, text.c_str(), length);
    out[length] = '\0';
}

}   // namespace unseen
