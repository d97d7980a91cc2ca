// The login, on the ConnectionWorker thread: find the server, connect, send the
// nickname and take in the roster, reporting every step to the login dialog.
#pragma once

#include "client_state.h"
#include "dialog_port.h"

inline constexpr int ADDRESS_TEXT_SIZE = 150;
// The most the roster's one receive takes: the longest RosterMessage fits.
inline constexpr int ROSTER_RECEIVE_SIZE = 2564;
static_assert(ROSTER_MAX_LENGTH <= ROSTER_RECEIVE_SIZE);

// What the login dialog hands the worker.
struct LoginRequest {
    char nickname[NICK_SIZE] = {};              // code page 1251, at most 49 bytes
    char addressText[ADDRESS_TEXT_SIZE] = {};   // dotted IPv4, or empty for this computer
    DialogPort* dialog = nullptr;               // the login dialog
};

// Thread routine of the login: connect, register, fill the table, set `closed`.
int ConnectionWorker(ClientState& state, LoginRequest& request);

int startSockets(ClientState& state);
int connectToServer(ClientState& state);
bool registerNickname(ClientState& state, const char* nickname);

// The worker, and its connect-and-register step, on a port of the caller's choosing.
// The program always logs in on CHAT_PORT; tests run fake servers on ports of their
// own and call these.
int connectionWorkerOnPort(ClientState& state, LoginRequest& request, int port);
bool connectAndRegisterOnPort(ClientState& state, char* address, const char* nickname, DialogPort* dialog, int port);
