/*
 * Shows how much room is left in an edit control, as a small static window inside its right edge.
 * attach creates that window hidden and remembers the edit's own right margin; update then
 * recounts the text and either hides the counter and restores the margin, or places it and widens
 * the margin. colour supplies the counter's paint settings. Without a counter window, update and
 * colour do nothing.
 */
#include "bytes_left_counter.h"

#include "input_rules.h"

#include <cwchar>

namespace {

constexpr int MOST_TYPED = 1024;   // as the input's own limit (input_fitting.cpp)
constexpr int GAP = 4;             // pixels between the counter and the input's edge

}   // namespace

// The counter takes the input's font as it is now, so the font has to be set on the input
// beforehand.
void BytesLeftCounter::attach(HWND input, std::size_t maxBytes) {
    input_ = input;
    maxBytes_ = maxBytes;
    rightMargin_ = HIWORD(SendMessageW(input, EM_GETMARGINS, 0, 0));
    // The edit must not paint its text over its child.
    SetWindowLongPtrW(input, GWL_STYLE, GetWindowLongPtrW(input, GWL_STYLE) | WS_CLIPCHILDREN);
    // Created without WS_VISIBLE and with no size; update gives it both. As a child it is
    // destroyed with the input.
    counter_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0, input,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (counter_ != nullptr) SendMessageW(counter_, WM_SETFONT, SendMessageW(input, WM_GETFONT, 0, 0), FALSE);
}

void BytesLeftCounter::update() {
    if (counter_ == nullptr) return;
    wchar_t text[MOST_TYPED + 1] = {};
    const int length = GetWindowTextW(input_, text, MOST_TYPED + 1);
    char16_t units[MOST_TYPED + 1] = {};
    for (int i = 0; i < length; ++i) units[i] = static_cast<char16_t>(text[i]);
    char wire[MOST_TYPED + 1];
    const std::size_t used = inputrules::toWire(units, static_cast<std::size_t>(length), wire, sizeof wire).characters;
    // Compared before subtracting, since the unsigned difference would wrap: with a limit of 100,
    // 97 used gives 3 and 103 gives 0.
    const int left = used >= maxBytes_ ? 0 : static_cast<int>(maxBytes_ - used);
    if (left >= BYTES_LEFT_SHOWN_BELOW) {
        // The margin is reset only when the counter goes from shown to hidden, not at every
        // update.
        if (IsWindowVisible(counter_)) {
            ShowWindow(counter_, SW_HIDE);
            SendMessageW(input_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, rightMargin_));
        }
        return;
    }
    wchar_t shown[8];
    std::swprintf(shown, 8, L"%d", left);
    SetWindowTextW(counter_, shown);
    HDC context = GetDC(counter_);
    // A fresh device context has the system font, so the counter's own is selected for measuring
    // and the old one put back before release.
    HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(counter_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    // Measured for two digits whatever the number, so the counter keeps its place when 10 becomes
    // 9.
    GetTextExtentPoint32W(context, L"00", 2, &extent);
    SelectObject(context, before);
    ReleaseDC(counter_, context);
    RECT area{};
    GetClientRect(input_, &area);
    // If "00" is 14 pixels wide, width is 18, the counter starts 22 from the right edge and the
    // margin becomes 26, leaving 4 pixels between text and counter.
    const int width = extent.cx + GAP;
    SetWindowPos(counter_, nullptr, area.right - width - GAP, 0, width, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    // The text ends before the counter, never under it.
    SendMessageW(input_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width + 2 * GAP));
    ShowWindow(counter_, SW_SHOWNA);
    InvalidateRect(counter_, nullptr, TRUE);
}

HBRUSH BytesLeftCounter::colour(HDC context, HWND control) const {
    if (control != counter_ || counter_ == nullptr) return nullptr;
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // Set back from the typed text, as the list's times are, still 4.5:1 or more.
    auto mix = [](int base, int over) { return static_cast<BYTE>((base * 106 + over * 150) / 256); };
    // The weights add up to 256, so each channel stays within a byte: black text on white gives
    // 255 * 106 / 256 = 105.
    SetTextColor(context, RGB(mix(GetRValue(window), GetRValue(text)), mix(GetGValue(window), GetGValue(text)),
                              mix(GetBValue(window), GetBValue(text))));
    SetBkColor(context, window);
    // A system brush, which the caller must not delete.
    return GetSysColorBrush(COLOR_WINDOW);
}
