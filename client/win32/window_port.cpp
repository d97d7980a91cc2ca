/*
 * Brings changes from any thread to the dialog's own. The DialogPort methods describe a change,
 * send packs it and blocks in SendMessageW, and carryOut, called by the dialog's procedure,
 * applies it to the controls.
 */
#include "window_port.h"

#include "wide_text.h"

namespace {

// Lives on the stack of send and is reached by pointer, which holds only because SendMessageW
// waits; a posted message would find it gone. The kind is an int because WindowPort::Kind is
// private.
struct DialogChange {
    const std::atomic<HWND>* attachedWindow;   // the sending port's window
    int kind;
    int control;
    WideText text;
    LineLook look;
    int row;   // ReplaceLine: the line replaced
};

// The second of the day that "HH:MM:SS" names; -1 for anything else.
int secondOfDay(const char* time) {
    // Stops at the first character that does not fit, the closing zero included, so a shorter text
    // is not read past its end.
    for (int i = 0; i < 8; ++i) {
        const bool fits = i % 3 == 2 ? time[i] == ':' : time[i] >= '0' && time[i] <= '9';
        if (!fits) return -1;
    }
    auto number = [&](int at) { return (time[at] - '0') * 10 + (time[at + 1] - '0'); };
    // "01:02:03" gives 3600 + 120 + 3 = 3723.
    return number(0) * 3600 + number(3) * 60 + number(6);
}

}   // namespace

void WindowPort::send(Kind kind, int control, const char* utf8Text, const LineLook& look, int row) {
    // Read once, so a detach between the check and the sending cannot put a null handle into the
    // call.
    HWND window = window_;
    if (window == nullptr) return;
    // Converted here, on the caller's thread; the dialog's thread only shows it.
    DialogChange change{&window_, static_cast<int>(kind), control, WideText(utf8Text), look, row};
    SendMessageW(window, WM_DIALOG_CHANGE, 0, reinterpret_cast<LPARAM>(&change));
}

void WindowPort::appendLine(int list, const char* utf8Text) { send(Kind::AppendLine, list, utf8Text); }
void WindowPort::replaceLine(int list, int row, const char* utf8Text) {
    send(Kind::ReplaceLine, list, utf8Text, {}, row);
}
void WindowPort::setControlText(int control, const char* utf8Text) { send(Kind::SetText, control, utf8Text); }
void WindowPort::showControl(int control) { send(Kind::Show, control, ""); }
void WindowPort::setTitle(const char* utf8Text) { send(Kind::SetTitle, 0, utf8Text); }

void WindowPort::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    LineLook look;
    switch (parts.role) {
    case ChatLineRole::Own:
        look.kind = LineKind::Own;
        break;
    case ChatLineRole::Participant:
        look.kind = LineKind::Participant;
        break;
    case ChatLineRole::Notice:
        look.kind = LineKind::Notice;
        break;
    }
    // A notice keeps the defaults of both fields. For the others the conversion has no output
    // buffer and only counts: the 6 bytes of "аня" give 3 units.
    if (look.kind != LineKind::Notice) {
        look.participant = parts.participant;
        // The nickname's UTF-8 bytes as UTF-16 units, which the list counts in.
        look.nicknameUnits = MultiByteToWideChar(CP_UTF8, 0, utf8Text, static_cast<int>(parts.nicknameLength), nullptr,
                                                 0);
    }
    look.secondOfDay = secondOfDay(parts.time);
    send(Kind::AppendLine, CHAT_LIST, utf8Text, look);
}

void WindowPort::carryOut(HWND dialog, LPARAM message, LineAppender appendLine, LineReplacer replaceLine) {
    // Valid only during this call: a callback that needs the text or look later must copy them.
    const auto& change = *reinterpret_cast<const DialogChange*>(message);
    // A change sent before the dialog ended, or to a window that took over its
    // handle, is not for this dialog.
    if (change.attachedWindow->load() != dialog) return;
    const wchar_t* text = change.text.c_str();
    switch (static_cast<Kind>(change.kind)) {
    case Kind::AppendLine:
        // A missing appender, or one that returns false, leaves the line to the plain list box,
        // which drops the look.
        if (appendLine != nullptr && appendLine(dialog, change.control, text, change.look)) break;
        SendDlgItemMessageW(dialog, change.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        break;
    case Kind::ReplaceLine: {
        if (replaceLine != nullptr && replaceLine(dialog, change.control, change.row, text)) break;
        const auto row = static_cast<WPARAM>(change.row);
        // A list box has no message that changes a line's text, so the line is deleted and
        // inserted again. When the row does not exist the delete fails, and stopping there keeps a
        // line that replaces nothing out of the list.
        if (SendDlgItemMessageW(dialog, change.control, LB_DELETESTRING, row, 0) == LB_ERR) break;
        SendDlgItemMessageW(dialog, change.control, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(text));
        break;
    }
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
