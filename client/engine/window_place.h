// Where a resizable dialog opens: the size and place the user left it at last
// time, fitted to the screen as it is now (a screen may have gone or shrunk), and
// never smaller than its template unless the screen is.
#pragma once

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// `remembered`: the window's outer rectangle as saved (width 0 when nothing was
// saved); `minimum`: the template's outer size; `workArea`: the screen's part that
// windows may use, the task bar left out. Without a remembered place the window is
// centred at its minimum size. A remembered one keeps its size where it fits and is
// moved, whole, into the work area. The window is never larger than the work area,
// not even when its template is (large fonts on a small screen).
WindowRect placeWindow(const WindowRect& remembered, int minimumWidth, int minimumHeight, const WindowRect& workArea);
