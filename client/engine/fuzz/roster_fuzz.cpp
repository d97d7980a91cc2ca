// Any bytes as the roster: the table stays within its fields and counts.
#include "checking_dialog.h"
#include "client_state.h"
#include "login.h"
#include "roster.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ClientState state;
    initClientState(state);
    CheckingDialog dialog;
    state.dialogWindow = &dialog;

    char roster[ROSTER_RECEIVE_SIZE + 1] = {};   // what one receive can bring
    std::memcpy(roster, data, size < ROSTER_RECEIVE_SIZE ? size : ROSTER_RECEIVE_SIZE);
    readRoster(state, "me", roster);

    if (state.userCount < 0 || state.userCount > MAX_CLIENTS) __builtin_trap();
    if (!protocol::isValidIndex(state.ownIndex)) __builtin_trap();
    for (const auto& field : state.nicknames)
        if (strnlen(field, NICK_SIZE) >= NICK_SIZE) __builtin_trap();
    return 0;
}
