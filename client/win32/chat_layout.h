// The chat dialog's controls as its window is resized: the chat list takes the new
// room both ways, the input the new width, Send stays at the bottom right and the
// participants at the right edge, as tall as the list. The
// window never gets smaller than its template.
#pragma once

#include <windows.h>

struct ChatLayout {
    SIZE minimumWindow{};    // the window as the template makes it
    SIZE templateClient{};   // its client area then
    RECT list{};             // the controls then, in client coordinates
    RECT input{};
    RECT send{};
    RECT people{};   // the participants, beside the list
};

// At WM_INITDIALOG, before the window is resized: the template's layout.
void captureLayout(HWND dialog, ChatLayout& layout);

// Lays the controls out for the client area's new size.
void applyLayout(HWND dialog, const ChatLayout& layout, int clientWidth, int clientHeight);

// For WM_GETMINMAXINFO: the template's size is the smallest, unless the screen's
// work area is smaller still.
void limitSize(HWND dialog, const ChatLayout& layout, MINMAXINFO& limits);
