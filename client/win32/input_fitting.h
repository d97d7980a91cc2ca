// The nickname and the message inputs take only what goes out as it is: characters
// that code page 1251 holds, and no more bytes than the field carries. Every edit,
// typed or pasted, is fitted as it happens (inputrules::fitInput), and a balloon at
// the input says why something was not taken, instead of a '?' or a silent cut.
#pragma once

#include <windows.h>

#include <cstddef>

// The balloon under one input: a tracking tooltip of the balloon kind, owned by the
// input's dialog (and gone with it), shown for a few seconds. The edit control's own
// balloon (EM_SHOWBALLOONTIP) is not used: not every system shows it.
class RefusalBalloon {
public:
    // At the dialog's start; also limits what the input holds before it is fitted,
    // so that one paste cannot fill the memory.
    void attach(HWND input);
    HWND input() const { return input_; }

    void show(const char* utf8Text);
    void hide();

    // What it says while it is shown, UTF-16; empty while hidden.
    const wchar_t* shownText() const { return shown_ ? text_ : L""; }

private:
    static void CALLBACK hideLater(HWND input, UINT message, UINT_PTR self, DWORD time);

    HWND input_ = nullptr;
    HWND tip_ = nullptr;
    bool shown_ = false;
    wchar_t text_[128] = {};
};

// For the input's EN_UPDATE and EN_CHANGE: fits its text to `maxBytes`. Returns true
// when something was left out, and the balloon says why.
bool fitInputText(RefusalBalloon& balloon, std::size_t maxBytes);
