// Driving the native dialogs in tests: each dialog is made modeless from its template,
// on the test's thread, and read back through its controls.
#pragma once

#include "wait_until.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Creates the dialog of `templateNumber` with `procedure` and `parameter`; nullptr if
// the template or a control class is missing.
HWND openDialog(int templateNumber, DLGPROC procedure, void* parameter);

// Runs the thread's message loop until `done` holds or the time is up. True when it holds.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DEADLINE);
// Runs the message loop until nothing is waiting.
void pumpPending();

// A control's command, as its click or key would raise it.
void command(HWND dialog, int commandNumber);

// What the controls hold, as the windows hold it (UTF-16), in UTF-8.
std::string textOf(HWND window);
std::string controlText(HWND dialog, int control);
std::vector<std::string> listLines(HWND dialog, int list);
bool shown(HWND dialog, int control);

// Types UTF-8 text into a control, as UTF-16.
void setControlText(HWND dialog, int control, const std::string& utf8Text);

// What a window's client area shows, drawn again into memory (WM_PRINTCLIENT).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;   // row by row from the top
    COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
Picture pictureOf(HWND window);
// How far two colours lie apart (the largest of the three differences).
int colourDistance(COLORREF a, COLORREF b);

// Code page 1251 bytes for UTF-8 text, and back.
std::string ansi(const std::string& utf8);
std::string utf8(const std::string& ansiText);

// "[a | b]" for failure messages.
std::string describe(const std::vector<std::string>& lines);
