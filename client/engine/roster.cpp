#include "roster.h"

#include "dialog_text.h"

#include <cstring>

namespace {

const char* const STAGE_1_FAILURE =
    "Ошибка! Полученые данные не могут быть обработаны (1 этап обработки)!";
const char* const STAGE_2_FAILURE =
    "Ошибка! Полученые данные не могут быть обработаны (2 этап обработки)!";

bool fail(ClientState& state, const char* line) {
    dialog::appendLine(state.dialogWindow, LOGIN_INFO_LIST, DialogText(line));
    return false;
}

// Writes a nickname of at most NICK_SIZE - 1 bytes into a zero-filled field.
void storeNickname(NicknameField& field, const char* bytes, std::size_t length) {
    std::memset(field, 0, NICK_SIZE);
    std::memcpy(field, bytes, length < NICK_SIZE ? length : NICK_SIZE - 1);
}

}  // namespace

bool readRoster(ClientState& state, const char* nickname, const char* roster) {
    const char* end = roster + std::strlen(roster);

    // Stage 1: the own index. One that cannot address the table is refused like a
    // missing one, and so is a roster without the blank that ends the index.
    int ownIndex = 0;
    const char* afterIndex = nullptr;
    if (!protocol::scanDecimal(roster, end, &ownIndex, &afterIndex) ||
        !protocol::isValidIndex(ownIndex))
        return fail(state, STAGE_1_FAILURE);
    const char* blank = static_cast<const char*>(std::memchr(roster, ' ', end - roster));
    if (blank == nullptr) return fail(state, STAGE_1_FAILURE);
    state.ownIndex = ownIndex;

    storeNickname(state.nicknames[ownIndex], nickname, strnlen(nickname, NICK_SIZE - 1));

    // Stage 2: the k-th entry goes to field k below the own index and to k + 1 from
    // it on, so the count passes over the own field when it gets there.
    const char* read = blank + 1;
    while (state.userCount >= 0 && state.userCount < MAX_CLIENTS) {
        if (read == end) break;
        if (state.userCount == state.ownIndex) {
            ++state.userCount;
            continue;
        }
        const char* lineFeed = static_cast<const char*>(std::memchr(read, '\n', end - read));
        const char* entryEnd = lineFeed ? lineFeed : end;
        std::size_t length = static_cast<std::size_t>(entryEnd - read);
        if (length > NICK_SIZE - 1) {
            storeNickname(state.nicknames[state.userCount], read, NICK_SIZE - 1);
            return fail(state, STAGE_2_FAILURE);
        }
        storeNickname(state.nicknames[state.userCount], read, length);
        read = lineFeed ? lineFeed + 1 : end;
        ++state.userCount;
    }
    if (state.userCount == state.ownIndex) ++state.userCount;
    return true;
}
