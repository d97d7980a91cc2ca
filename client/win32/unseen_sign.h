// The sign over the chat list's lower right corner that says, while the user has
// scrolled up to read, how many lines came below; a click on it brings the list to
// its newest line (the chat dialog's command CHAT_UNSEEN_SIGN). A button the program
// adds: the template has no place for it.
#pragma once

#include "unseen_lines.h"

#include <windows.h>

inline constexpr int CHAT_UNSEEN_SIGN = 1016;

class UnseenSign {
public:
    // At the dialog's start, once the list exists.
    void attach(HWND dialog, HWND list);
    HWND handle() const { return sign_; }

    // Shows the count, or hides the sign when there is none.
    void show(const UnseenLines& unseen);
    // Moves the sign to the list's corner, after the list moved or grew.
    void place();

private:
    HWND list_ = nullptr;
    HWND sign_ = nullptr;
};
