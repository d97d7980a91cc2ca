// The chat window's size and place, kept for the next start in the registry under
// HKCU\Software\lanchat: its normal (not maximised) rectangle in screen coordinates
// and whether it was maximised.
#pragma once

#include "window_place.h"

#include <windows.h>

inline constexpr const wchar_t* CHAT_PLACE_KEY = L"Software\\lanchat";

struct KeptPlace {
    WindowRect normal{};   // width 0: nothing kept
    bool maximised = false;
};

// What `key` under HKEY_CURRENT_USER holds; nothing kept when it holds no whole place.
KeptPlace readKeptPlace(const wchar_t* key);
// Keeps `place` under `key`, which is made when it is missing; a failure loses only this.
void keepPlace(const wchar_t* key, const KeptPlace& place);

// Where the window opens: the kept place fitted to the screen it was on (or the
// nearest one), never smaller than `minimum`, centred on the screen when nothing
// was kept. `window` gives the screen when nothing was kept.
WindowRect openingPlace(const KeptPlace& kept, SIZE minimum, HWND window);
