// Taking in the RosterMessage: the own index, then the other participants'
// nicknames into the table around the own field.
#pragma once

#include "client_state.h"

// Fills ownIndex, nicknames and userCount from the zero-terminated roster text and
// the user's own nickname. On a roster that cannot be used, appends the failure line
// to the login dialog's information list and returns false; the fields filled so far
// stay as they are.
bool readRoster(ClientState& state, const char* nickname, const char* roster);
