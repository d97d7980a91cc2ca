// The state's socket handle, shared by two threads at one moment of the run: the
// login worker creates and may close it, and the main thread closes it at the end
// of the run even while a worker is still waiting for its roster (the user gave up).
// Every access that can meet the other thread goes through these.
#pragma once

#include "client_state.h"

net::Socket currentSocket(const ClientState& state);
void setSocket(ClientState& state, net::Socket socket);
// Leaves net::NO_SOCKET behind and returns what was there: only one caller gets to close it.
net::Socket takeSocket(ClientState& state);
