#include "window_port.h"

#include "wide_text.h"

namespace {

struct DialogChange {
    const std::atomic<HWND>* attachedWindow;   // the sending port's window
    int kind;
    int control;
    WideText text;
};

}  // namespace

void WindowPort::send(Kind kind, int control, const char* utf8Text) {
    HWND window = window_;
    if (window == nullptr) return;
    // Converted here, on the caller's thread; the dialog's thread only shows it.
    DialogChange change{&window_, static_cast<int>(kind), control, WideText(utf8Text)};
    SendMessageW(window, WM_DIALOG_CHANGE, 0, reinterpret_cast<LPARAM>(&change));
}

void WindowPort::appendLine(int list, const char* utf8Text) { send(Kind::AppendLine, list, utf8Text); }
void WindowPort::setControlText(int control, const char* utf8Text) { send(Kind::SetText, control, utf8Text); }
void WindowPort::showControl(int control) { send(Kind::Show, control, ""); }
void WindowPort::setTitle(const char* utf8Text) { send(Kind::SetTitle, 0, utf8Text); }

void WindowPort::carryOut(HWND dialog, LPARAM message) {
    const auto& change = *reinterpret_cast<const DialogChange*>(message);
    // A change sent before the dialog ended, or to a window that took over its
    // handle, is not for this dialog.
    if (change.attachedWindow->load() != dialog) return;
    const wchar_t* text = change.text.c_str();
    switch (static_cast<Kind>(change.kind)) {
    case Kind::AppendLine:
        SendDlgItemMessageW(dialog, change.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        break;
    case Kind::SetText:
        SetDlgItemTextW(dialog, change.control, text);
        break;
    case Kind::Show:
        ShowWindow(GetDlgItem(dialog, change.control), SW_SHOW);
        break;
    case Kind::SetTitle:
        SetWindowTextW(dialog, text);
        break;
    }
}
