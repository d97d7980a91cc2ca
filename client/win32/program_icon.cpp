/*
 * Loads the program's own icon resource at the two sizes the system metrics give and sends both to
 * the window with WM_SETICON; a size that fails to load is skipped, and no message goes out for
 * it.
 */
#include "program_icon.h"

namespace {

constexpr int PROGRAM_ICON = 1;

HICON programIcon(int metricX, int metricY) {
    // Shared: loaded once, never destroyed, whichever window asks.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON), IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY), LR_SHARED));
}

}   // namespace

void showProgramIcon(HWND window) {
    if (HICON big = programIcon(SM_CXICON, SM_CYICON))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = programIcon(SM_CXSMICON, SM_CYSMICON))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}
