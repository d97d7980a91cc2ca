#include "unseen_sign.h"

#include "wide_text.h"

namespace {

// In pixels at 96 dots per inch, scaled to the screen's.
constexpr int GAP = 6;        // between the sign and the list's edges
constexpr int PADDING = 10;   // left and right of the sign's text, and above and below it together

}   // namespace

void UnseenSign::attach(HWND dialog, HWND list) {
    list_ = list;
    // The list must not draw over the sign, which lies over it.
    SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | WS_CLIPSIBLINGS);
    sign_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_CLIPSIBLINGS | BS_PUSHBUTTON, 0, 0, 0, 0, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(CHAT_UNSEEN_SIGN)), GetModuleHandleW(nullptr),
                            nullptr);
    if (sign_ == nullptr) return;
    SendMessageW(sign_, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    SetWindowPos(sign_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void UnseenSign::show(const UnseenLines& unseen) {
    if (sign_ == nullptr) return;
    if (!unseen::signShown(unseen)) {
        ShowWindow(sign_, SW_HIDE);
        return;
    }
    char text[64];
    unseen::signText(unseen, text, sizeof text);
    SetWindowTextW(sign_, WideText(text).c_str());
    place();
    ShowWindow(sign_, SW_SHOWNOACTIVATE);
}

void UnseenSign::place() {
    if (sign_ == nullptr) return;
    wchar_t text[64] = {};
    GetWindowTextW(sign_, text, 64);
    HDC context = GetDC(sign_);
    HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(sign_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(context, text, lstrlenW(text), &extent);
    const int dotsPerInch = GetDeviceCaps(context, LOGPIXELSY);
    SelectObject(context, before);
    ReleaseDC(sign_, context);
    const int gap = MulDiv(GAP, dotsPerInch, 96);
    const int padding = MulDiv(PADDING, dotsPerInch, 96);

    // The list's client area in the dialog's coordinates: the corner left of its scroll bar.
    RECT area{};
    GetClientRect(list_, &area);
    MapWindowPoints(list_, GetParent(sign_), reinterpret_cast<POINT*>(&area), 2);
    const int width = extent.cx + 2 * padding;
    const int height = extent.cy + padding;
    SetWindowPos(sign_, HWND_TOP, area.right - gap - width, area.bottom - gap - height, width, height, SWP_NOACTIVATE);
}
