// What a screen reader calls the controls that have no label of their own beside
// them in z-order (an edit's text is its content, not its name): names set on the
// windows through the accessibility runtime's annotations, which every client of
// it (MSAA, UI Automation) reads. The lists' lines need nothing here: the list
// boxes keep their strings (LBS_HASSTRINGS), and the runtime reads each one.
#pragma once

#include <windows.h>

struct ControlName {
    int control;
    const char* utf8Name;
};

// Names the dialog's controls; false when the runtime refused (the names are then
// the windows' own, as without this).
bool nameControls(HWND dialog, const ControlName* names, int count);
