/*
 * Initialises the state first, then writes a three-person roster over it, with this client at
 * index 1.
 */
#include "seated_chat.h"

#include <cstring>

void seatThreeInAChat(ClientState& state) {
    initClientState(state);
    std::strcpy(state.nicknames[0], "amber");
    std::strcpy(state.nicknames[1], "birch");
    std::strcpy(state.nicknames[2], "cedar");
    state.ownIndex = 1;
    state.userCount = 3;
    state.closed = false;
}
