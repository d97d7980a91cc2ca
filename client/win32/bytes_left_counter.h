// A small count at the message input's right end of the bytes one message still
// takes, shown once fewer than BYTES_LEFT_SHOWN_BELOW are left. A static child of
// the edit control, which keeps its text clear of it with a right margin.
#pragma once

#include <windows.h>

#include <cstddef>

inline constexpr int BYTES_LEFT_SHOWN_BELOW = 21;

class BytesLeftCounter {
public:
    // At the dialog's start, once the input exists.
    void attach(HWND input, std::size_t maxBytes);
    HWND handle() const { return counter_; }

    // After every change of the input's text or size.
    void update();
    // For the input's WM_CTLCOLORSTATIC: the counter's colours; nullptr for another control.
    HBRUSH colour(HDC context, HWND control) const;

private:
    HWND input_ = nullptr;
    HWND counter_ = nullptr;
    std::size_t maxBytes_ = 0;
    WORD rightMargin_ = 0;   // the input's own, while the counter is hidden
};
