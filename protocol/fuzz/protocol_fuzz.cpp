// Feeds arbitrary bytes to the protocol's scanner and formatters: nothing may read
// or write outside its buffer, and every message must end where its length says.
#include "chat_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    int value = 0;
    const char* after = nullptr;
    if (protocol::scanDecimal(text, text + size, &value, &after) && (after < text || after > text + size))
        std::abort();

    // A nickname table filled from the input, without terminators where the input has none.
    NicknameField nicknames[MAX_CLIENTS];
    std::memset(nicknames, 'x', sizeof nicknames);
    std::memcpy(nicknames, data, size < sizeof nicknames ? size : sizeof nicknames);
    for (NicknameField& field : nicknames) field[NICK_SIZE - 1] = '\0';

    int receiver = size > 0 ? data[0] % MAX_CLIENTS : 0;
    char roster[ROSTER_BUFFER_SIZE];
    std::size_t length = protocol::formatRosterMessage(roster, sizeof roster, receiver, nicknames, MAX_CLIENTS);
    if (length >= sizeof roster || roster[length] != '\0') std::abort();

    char line[CHAT_LINE_BUFFER_SIZE];
    char textBuffer[RELAY_RECEIVE_SIZE + 1] = {};
    std::memcpy(textBuffer, data, size < RELAY_RECEIVE_SIZE ? size : RELAY_RECEIVE_SIZE);
    length = protocol::formatChatLine(line, sizeof line, receiver, textBuffer);
    if (length > CHAT_LINE_MAX_LENGTH || line[length] != '\0') std::abort();
    return 0;
}
