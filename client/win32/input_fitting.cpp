#include "input_fitting.h"

#include "input_rules.h"
#include "wide_text.h"

#include <commctrl.h>

#include <cwchar>

namespace {

// Far more than either field takes: a paste longer than this is cut by the edit
// control before it is fitted, and told about all the same.
constexpr int MOST_TYPED = 1024;
constexpr UINT SHOWN_MS = 4000;

}   // namespace

void RefusalBalloon::attach(HWND input) {
    input_ = input;
    SendMessageW(input, EM_SETLIMITTEXT, MOST_TYPED, 0);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, GetParent(input), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tip_ == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    tool.hwnd = GetParent(input);
    tool.uId = reinterpret_cast<UINT_PTR>(input);
    tool.lpszText = text_;
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void RefusalBalloon::show(const char* utf8Text) {
    const WideText text(utf8Text);
    std::wcsncpy(text_, text.c_str(), sizeof text_ / sizeof text_[0] - 1);
    shown_ = true;
    if (tip_ != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = GetParent(input_);
        tool.uId = reinterpret_cast<UINT_PTR>(input_);
        tool.lpszText = text_;
        SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        // The balloon's point at the input's lower edge, a little in from its left.
        RECT area{};
        GetWindowRect(input_, &area);
        SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(area.left + 16, area.bottom - 2));
        SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    }
    // This record is the timer's number: the callback finds it again.
    SetTimer(input_, reinterpret_cast<UINT_PTR>(this), SHOWN_MS, hideLater);
}

void RefusalBalloon::hide() {
    KillTimer(input_, reinterpret_cast<UINT_PTR>(this));
    shown_ = false;
    if (tip_ == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(input_);
    tool.uId = reinterpret_cast<UINT_PTR>(input_);
    SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void CALLBACK RefusalBalloon::hideLater(HWND, UINT, UINT_PTR self, DWORD) {
    reinterpret_cast<RefusalBalloon*>(self)->hide();
}

bool fitInputText(RefusalBalloon& balloon, std::size_t maxBytes) {
    HWND input = balloon.input();
    if (input == nullptr) return false;
    wchar_t text[MOST_TYPED + 1] = {};
    const int length = GetWindowTextW(input, text, MOST_TYPED + 1);
    DWORD cursor = 0;
    SendMessageW(input, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&cursor));
    // The same UTF-16 units in the engine's type, fitted there and copied back.
    char16_t units[MOST_TYPED + 1] = {};
    for (int i = 0; i < length; ++i) units[i] = static_cast<char16_t>(text[i]);
    const inputrules::Fit fit = inputrules::fitInput(units, static_cast<std::size_t>(length), cursor, maxBytes);
    if (fit.refusal == inputrules::Refusal::None) return false;
    for (std::size_t i = 0; i < fit.length; ++i) text[i] = static_cast<wchar_t>(units[i]);
    text[fit.length] = L'\0';
    // Setting the text notifies again; what it finds then fits.
    SetWindowTextW(input, text);
    SendMessageW(input, EM_SETSEL, fit.cursor, fit.cursor);
    char message[128];
    inputrules::refusalMessage(fit, maxBytes, message, sizeof message);
    balloon.show(message);
    return true;
}
