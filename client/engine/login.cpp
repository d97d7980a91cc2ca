#include "client_state.h"

int ConnectionWorker(ClientState&, LoginRequest&) { return 0; }
bool connectAndRegister(ClientState&, char*, const char*, DialogPort*) { return false; }
int startSockets(ClientState&) { return 0; }
int connectToServer(ClientState&) { return -2; }
bool registerNickname(ClientState&, const char*) { return false; }
