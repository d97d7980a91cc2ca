#include "roster.h"

#include "dialog_text.h"

#include <cstring>

namespace {

const char* const STAGE_1_FAILURE = "Ошибка! Полученые данные не могут быть обработаны (1 этап обработки)!";
const char* const STAGE_2_FAILURE = "Ошибка! Полученые данные не могут быть обработаны (2 этап обработки)!";

bool fail(ClientState& state, const char* line) {
    dialog::appendLine(state.dialogWindow, LOGIN_INFO_LIST, DialogText(line));
    return false;
}

// Writes a nickname into a zero-filled field, cut to the field's NICK_SIZE - 1 bytes.
void storeNickname(NicknameField& field, const char* bytes, std::size_t length) {
    std::memset(field, 0, NICK_SIZE);
    std::memcpy(field, bytes, length < NICK_SIZE ? length : NICK_SIZE - 1);
}

}   // namespace

bool readRoster(ClientState& state, const char* nickname, const char* roster) {
    const char* end = roster + std::strlen(roster);

    // Stage 1: the own index. One that cannot address the table is refused like a
    // missing one, and so is a roster without the blank that ends the index.
    const char* read = nullptr;
    if (!protocol::scanRosterHead(roster, end, &state.ownIndex, &read)) return fail(state, STAGE_1_FAILURE);

    storeNickname(state.nicknames[state.ownIndex], nickname, strnlen(nickname, NICK_SIZE - 1));

    // Stage 2: the k-th entry goes to field k below the own index and to k + 1 from
    // it on, so the count passes over the own field when it gets there. Entries
    // beyond the table's last field are not read.
    while (state.userCount >= 0 && state.userCount < MAX_CLIENTS) {
        const char* entry = nullptr;
        std::size_t length = 0;
        protocol::RosterEntry scanned = protocol::scanRosterEntry(&read, end, &entry, &length);
        if (scanned == protocol::RosterEntry::End) break;
        if (state.userCount == state.ownIndex) ++state.userCount;   // filled already
        if (state.userCount == MAX_CLIENTS) break;
        storeNickname(state.nicknames[state.userCount], entry, length);
        if (scanned == protocol::RosterEntry::TooLong) return fail(state, STAGE_2_FAILURE);
        ++state.userCount;
    }
    if (state.userCount == state.ownIndex) ++state.userCount;
    return true;
}
