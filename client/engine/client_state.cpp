#include "client_state.h"

ClientState& theClientState() {
    static ClientState state;
    return state;
}

ClientState& initClientState(ClientState& state) { return state; }

void closeClientSocket(ClientState&) {}
bool isReadable(const ClientState&) { return false; }
