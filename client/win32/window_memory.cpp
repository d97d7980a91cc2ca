/*
 * Stores the chat window's place and the last login as registry values under a key of
 * HKEY_CURRENT_USER, and gives a chat window its number. What keepPlace writes, readKeptPlace
 * reads back, and openingPlace turns that into a rectangle for a screen's work area through
 * placeWindow. Failures are not reported: a failed read gives an empty result, and a write whose
 * key cannot be opened does nothing.
 */
#include "window_memory.h"

#include <cwchar>

namespace {

constexpr int WINDOW_SLOTS = 16;

// The position here is the index into the `values` arrays of readKeptPlace and keepPlace, so a
// change of order or number must be made in all three.
const wchar_t* const NAMES[] = {L"ChatWindowLeft", L"ChatWindowTop", L"ChatWindowWidth", L"ChatWindowHeight",
                                L"ChatWindowMaximized"};

}   // namespace

KeptPlace readKeptPlace(const wchar_t* key) {
    DWORD values[5] = {};
    for (int i = 0; i < 5; ++i) {
        DWORD size = sizeof values[i];
        // A value that is missing or not a DWORD discards the whole place, so no rectangle is
        // mixed from kept and default numbers.
        if (RegGetValueW(HKEY_CURRENT_USER, key, NAMES[i], RRF_RT_REG_DWORD, nullptr, &values[i], &size) !=
            ERROR_SUCCESS)
            return {};
    }
    // Left and top may lie left of or above the main screen: they are signed.
    KeptPlace place;
    // A left of -8 is stored as 0xFFFFFFF8, and the cast through LONG makes it -8 again.
    place.normal = {static_cast<int>(static_cast<LONG>(values[0])), static_cast<int>(static_cast<LONG>(values[1])),
                    static_cast<int>(values[2]), static_cast<int>(values[3])};
    place.maximised = values[4] != 0;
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
        // RECT takes edges where WindowRect has sizes: left 100 and width 800 give right 900.
        const RECT area{kept.normal.left, kept.normal.top, kept.normal.left + kept.normal.width,
                        kept.normal.top + kept.normal.height};
        screen = MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    } else {
        screen = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The main screen's full size serves when the monitor cannot be queried.
    WindowRect work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (screen != nullptr && GetMonitorInfoW(screen, &info)) {
        work = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                info.rcWork.bottom - info.rcWork.top};
    }
    return placeWindow(kept.normal, static_cast<int>(minimum.cx), static_cast<int>(minimum.cy), work);
}

KeptLogin readKeptLogin(const wchar_t* key) {
    KeptLogin kept;
    // The size is in bytes, 128 for 64 units; a longer nickname makes the read fail and counts as
    // none.
    DWORD size = sizeof kept.nickname;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"LastNickname", RRF_RT_REG_SZ, nullptr, kept.nickname, &size) !=
        ERROR_SUCCESS)
        kept.nickname[0] = L'\0';
    size = sizeof kept.address;
    kept.hasAddress = RegGetValueW(HKEY_CURRENT_USER, key, L"LastAddress", RRF_RT_REG_DWORD, nullptr, &kept.address,
                                   &size) == ERROR_SUCCESS;
    return kept;
}

void keepLogin(const wchar_t* key, const wchar_t* nickname, const DWORD* address) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(opened, L"LastNickname", 0, REG_SZ, reinterpret_cast<const BYTE*>(nickname),
                   static_cast<DWORD>((std::wcslen(nickname) + 1) * sizeof(wchar_t)));
    // Without an address, one kept by an earlier login stays in the registry.
    if (address != nullptr)
        RegSetValueExW(opened, L"LastAddress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(address), sizeof *address);
    RegCloseKey(opened);
}

int takeWindowSlot(HANDLE* held) {
    *held = nullptr;
    for (int slot = 0; slot < WINDOW_SLOTS; ++slot) {
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\lanchat-chat-window-%d", slot);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
        if (mutex == nullptr) return 0;
        // CreateMutexW also succeeds for a name that exists, so only the last error, read before
        // any other call, tells whether the number was free.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *held = mutex;
            return slot;
        }
        // Keeping this handle would hold the number taken after its owner has gone.
        CloseHandle(mutex);
    }
    return 0;   // all taken: opens where the first does
}
