// Lines that came below while the user has scrolled the chat list up to read: how
// many, and the sign that says so. The sign brings the list to its newest line
// when clicked; sending a line does the same.
#pragma once

#include <cstddef>

struct UnseenLines {
    int count = 0;   // lines added since the list last showed its newest line
};

namespace unseen {

// A line was added; `newestInView` says whether the list shows its newest line
// (and so follows it).
void lineAdded(UnseenLines& unseen, bool newestInView);
// The list shows its newest line again (the user scrolled down, clicked the sign, or sent).
void newestShown(UnseenLines& unseen);
// Whether the sign is to be shown.
bool signShown(const UnseenLines& unseen);
// The sign's text, UTF-8, "Новые строки ниже (3)", into out (capacity cap, zero-terminated).
void signText(const UnseenLines& unseen, char* out, std::size_t cap);

}   // namespace unseen
