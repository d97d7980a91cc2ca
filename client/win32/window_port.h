// The engine's DialogPort on a dialog window.
//
// Every change is carried out by the dialog's own thread: the caller sends it to the
// window (SendMessage) and waits until it is done, so the worker's changes arrive one
// after the other in the order it makes them. Once the dialog has ended (detach),
// or its window is gone, a change is dropped: SendMessage to a window that no longer
// exists returns at once.
#pragma once

#include "dialog_port.h"
#include "wrapped_list.h"

#include <windows.h>

#include <atomic>

// The message that carries one change to the dialog; lParam points at it.
inline constexpr UINT WM_DIALOG_CHANGE = WM_APP + 1;

class WindowPort : public DialogPort {
public:
    // On the dialog's thread: changes go to `dialog` from now on.
    void attach(HWND dialog) { window_ = dialog; }
    // On the dialog's thread: every change from now on is dropped.
    void detach() { window_ = nullptr; }

    // DialogPort, from any thread.
    void appendLine(int list, const char* utf8Text) override;
    void replaceLine(int list, int row, const char* utf8Text) override;
    void setControlText(int control, const char* utf8Text) override;
    void showControl(int control) override;
    void setTitle(const char* utf8Text) override;
    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;

    // Appends a line to a list that draws its lines itself (wrapped_list.h); false
    // when `list` is a plain list box, which then takes the text alone.
    using LineAppender = bool (*)(HWND dialog, int list, const wchar_t* text, const LineLook& look);
    // The same for a line's new text in its place (row from 0).
    using LineReplacer = bool (*)(HWND dialog, int list, int row, const wchar_t* text);

    // For the dialog's procedure, on WM_DIALOG_CHANGE: carries the change out if it
    // is meant for `dialog`, which is still attached to its port.
    static void carryOut(HWND dialog, LPARAM change, LineAppender appendLine = nullptr,
                         LineReplacer replaceLine = nullptr);

private:
    enum class Kind { AppendLine, ReplaceLine, SetText, Show, SetTitle };
    void send(Kind kind, int control, const char* utf8Text, const LineLook& look = {}, int row = -1);

    std::atomic<HWND> window_{nullptr};
};
