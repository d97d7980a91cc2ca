// Texts for the window calls. The windows hold UTF-16 (the W calls); the program's
// own texts are UTF-8 in the source and the engine hands UTF-8 to its dialogs.
// Nicknames and texts leave the windows in code page 1251, the wire's: converted
// by the engine (inputrules::toWire), never through the system's ANSI page, so that
// what is typed goes out as the same bytes whatever language Windows runs in.
#pragma once

#include "dialog_text.h"

#include <windows.h>

#include <cstddef>
#include <string>

class WideText {
public:
    // Room for the longest line the engine shows: one UTF-8 byte never becomes more
    // than one UTF-16 unit.
    static constexpr std::size_t CAPACITY = DialogText::CAPACITY;

    explicit WideText(const char* utf8);
    const wchar_t* c_str() const { return buffer_; }

private:
    wchar_t buffer_[CAPACITY] = {};
};

// UTF-16 text as code page 1251 into out (capacity cap, always zero-terminated), cut
// after cap - 1 bytes. A character that code page 1251 lacks becomes '?', as one byte.
// Returns the length written without the zero.
std::size_t wireFromWide(const wchar_t* text, char* out, std::size_t cap);

// The text of a dialog's control in code page 1251, as wireFromWide gives it: at
// most cap - 1 characters are read.
std::size_t controlWireText(HWND dialog, int control, char* out, std::size_t cap);

// UTF-16 text as UTF-8, for what the windows hold read back as the engine's texts.
std::string utf8FromWide(const wchar_t* text);
