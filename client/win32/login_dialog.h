// The login dialog (template 101): takes the nickname and the server's address,
// starts the ConnectionWorker with them, and then shows what the worker reports.
// The nickname and address of the last login that got as far as Done are filled in
// at the next start; a server that discovery finds fills only a blank address.
#pragma once

#include "client_state.h"
#include "engine_calls.h"
#include "server_discovery.h"
#include "input_fitting.h"
#include "window_port.h"
#include "window_memory.h"
#include "wrapped_list.h"

#include <windows.h>

inline constexpr int LOGIN_TEMPLATE = 101;

using MessageBoxCall = int(WINAPI*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);

struct LoginDialog {
    ClientState& state;
    LoginRequest& request;   // read by the worker for the whole run
    WindowPort& port;        // the worker's way into this dialog; outlives every worker
    EngineCalls engine;
    MessageBoxCall messageBox = MessageBoxW;
    // Where the last login's nickname and address are kept (HKCU); nullptr: not kept.
    const wchar_t* loginKey = CHAT_PLACE_KEY;
    WrappedList infoList{};     // the information list, its lines wrapped
    RefusalBalloon balloon{};   // says why the nickname did not take something

    bool localServer = false;         // the server runs on this computer (check box 1005)
    bool started = false;             // the worker has been started; never cleared
    bool ended = false;               // EndDialog has been called
    ServerDiscovery discovery = {};   // asking for servers while the dialog is open
};

// The dialog's procedure; the creation parameter is the LoginDialog.
INT_PTR CALLBACK loginDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally, with no owner, until it ends.
void runLoginDialog(LoginDialog& login);
