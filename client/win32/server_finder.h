// The login dialog's discovery of servers on the dialog's own message loop: the
// socket's answers come as window messages (WSAAsyncSelect) and a timer asks again,
// at the engine's growing intervals, until the finder stops. Nothing blocks and no
// thread is started.
#pragma once

#include "dialog_port.h"
#include "server_discovery.h"

#include <windows.h>

// The message that tells of answers waiting, and the timer of the next request.
inline constexpr UINT WM_DISCOVERY_SOCKET = WM_APP + 3;
inline constexpr UINT_PTR DISCOVERY_TIMER = 23;

// Asks through `start` (nothing when null), says through `port` that the search
// goes on, and watches for the answers.
void startServerFinder(HWND dialog, ServerDiscovery& discovery, bool (*start)(ServerDiscovery&), DialogPort* port);

// On DISCOVERY_TIMER: asks again, and sets the timer for the next request.
void askFinderAgain(HWND dialog, ServerDiscovery& discovery);

// On WM_DISCOVERY_SOCKET: takes the answers in, their lines through `port`, and
// puts a chosen server's address into the address control when the user has
// typed none. The caller passes fill = false once the login has started.
void takeFinderAnswers(HWND dialog, ServerDiscovery& discovery, DialogPort* port, bool fill);

// Listens no longer; safe to call twice.
void stopServerFinder(HWND dialog, ServerDiscovery& discovery);
