// The project's icon (resource 1, packaging/windows/program.rc.in) on a window's
// title bar and taskbar button: a dialog from a template has none of its own.
#pragma once

#include <windows.h>

void showProgramIcon(HWND window);
