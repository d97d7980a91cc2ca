// A chat in progress as the roster left it, for the tests of the engine and of
// its front ends: amber (0), birch (1, this client), cedar (2).
#pragma once

#include "client_state.h"

void seatThreeInAChat(ClientState& state);
