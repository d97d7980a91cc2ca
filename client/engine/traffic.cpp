#include "client_state.h"

void sendChatText(ClientState&, const char*, DialogPort*) {}
void pollAndReceive(ClientState&, DialogPort*) {}
void dispatchChunk(ClientState&, DialogPort*, const char*) {}
