// The engine operations the dialogs call. The program hands them the real
// engine; tests hand them stand-ins that need no server.
#pragma once

#include "client_state.h"
#include "dialog_port.h"
#include "login.h"
#include "server_discovery.h"

struct EngineCalls {
    int (*connectionWorker)(ClientState& state, LoginRequest& request) = nullptr;
    void (*sendChatText)(ClientState& state, const char* text, DialogPort* chatWindow) = nullptr;
    void (*pollAndReceive)(ClientState& state, DialogPort* chatWindow) = nullptr;
    void (*sendPendingTexts)(ClientState& state, DialogPort* chatWindow) = nullptr;
    bool (*hasPendingTexts)(const ClientState& state) = nullptr;
    // Asks for servers as the login dialog opens; none when null.
    bool (*startServerDiscovery)(ServerDiscovery& discovery) = nullptr;
};
