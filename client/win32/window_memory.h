// What the Client keeps for the next start in the registry under HKCU\Software\lanchat:
// the chat window's normal (not maximised) rectangle in screen coordinates and
// whether it was maximised, and the last login's nickname and server address.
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

struct KeptLogin {
    wchar_t nickname[64] = {};   // empty: none kept
    DWORD address = 0;           // as IPM_GETADDRESS gives it
    bool hasAddress = false;
};

KeptLogin readKeptLogin(const wchar_t* key);
// Keeps the nickname, and the address unless `address` is nullptr (a server on this computer).
void keepLogin(const wchar_t* key, const wchar_t* nickname, const DWORD* address);

// Which of the user's chat windows open at the same time this is (0 for the first):
// each holds a named mutex of its number, which the system frees when the program
// ends however it ends. `*held` is the mutex to close when the window goes.
int takeWindowSlot(HANDLE* held);
