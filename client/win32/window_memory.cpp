/*
 * Carries the chat window's place between runs as five registry DWORDs. The reader and the writer
 * index the same name table, and a read that fails on one value gives an empty place. Its zero
 * width then tells openingPlace to take the screen from the window instead of from the kept
 * rectangle.
 */
#include "window_memory.h"

namespace {

// The order is shared: values[i] in both readKeptPlace and keepPlace belongs to NAMES[i], so a
// change here must be made in both.
const wchar_t* const NAMES[] = {L"ChatWindowLeft", L"ChatWindowTop", L"ChatWindowWidth", L"ChatWindowHeight",
                                L"ChatWindowMaximized"};

}   // namespace

KeptPlace readKeptPlace(const wchar_t* key) {
    DWORD values[5] = {};
    for (int i = 0; i < 5; ++i) {
        // RegGetValueW overwrites size with the bytes it read, so it is set anew for each value.
        DWORD size = sizeof values[i];
        if (RegGetValueW(HKEY_CURRENT_USER, key, NAMES[i], RRF_RT_REG_DWORD, nullptr, &values[i], &size) !=
            ERROR_SUCCESS)
            return {};
    }
    // Left and top may lie left of or above the main screen: they are signed.
    KeptPlace place;
    place.normal = {static_cast<int>(static_cast<LONG>(values[0])), static_cast<int>(static_cast<LONG>(values[1])),
                    static_cast<int>(values[2]), static_cast<int>(values[3])};
    place.maximised = values[4] != 0;
    // A stored width of 0xFFFFFFFF comes back as -1 and counts as nothing kept.
    if (place.normal.width <= 0 || place.normal.height <= 0) return {};
    return place;
}

void keepPlace(const wchar_t* key, const KeptPlace& place) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return;
    const DWORD values[5] = {static_cast<DWORD>(place.normal.left), static_cast<DWORD>(place.normal.top),
                             static_cast<DWORD>(place.normal.width), static_cast<DWORD>(place.normal.height),
                             place.maximised ? 1u : 0u};
    for (int i = 0; i < 5; ++i)
        RegSetValueExW(opened, NAMES[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), sizeof values[i]);
    RegCloseKey(opened);
}

WindowRect openingPlace(const KeptPlace& kept, SIZE minimum, HWND window) {
    HMONITOR screen = nullptr;
    if (kept.normal.width > 0) {
        const RECT area{kept.normal.left, kept.normal.top, kept.normal.left + kept.normal.width,
                        kept.normal.top + kept.normal.height};
        // The nearest screen is taken even when the rectangle lies on none, as after a monitor was
        // unplugged.
        screen = MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    } else {
        screen = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    }
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set first.
    info.cbSize = sizeof info;
    // The whole primary screen stands in when the monitor cannot be queried.
    WindowRect work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (screen != nullptr && GetMonitorInfoW(screen, &info)) {
        // Edges become sizes: left 1920 and right 3840 give width 1920.
        work = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                info.rcWork.bottom - info.rcWork.top};
    }
    return placeWindow(kept.normal, static_cast<int>(minimum.cx), static_cast<int>(minimum.cy), work);
}
