// The login on a port of the caller's choosing. The program always logs in on
// CHAT_PORT (ConnectionWorker, connectAndRegister); tests run fake servers on
// ports of their own and call these.
#pragma once

#include "client_state.h"

int connectionWorkerOnPort(ClientState& state, LoginRequest& request, int port);
bool connectAndRegisterOnPort(ClientState& state, char* address, const char* nickname,
                              DialogPort* dialog, int port);
