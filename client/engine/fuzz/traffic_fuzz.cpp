// Any bytes from the server, cut into receives of any size: every line lands in
// a bounded dialog text, and a waiting rest never outgrows its buffer.
#include "checking_dialog.h"
#include "client_state.h"
#include "traffic.h"

#include <cstdint>
#include <cstring>

namespace {

void startChat(ClientState& state) {
    initClientState(state);
    for (int i = 0; i < MAX_CLIENTS; ++i) std::memset(state.nicknames[i], 'a' + i % 26, NICK_SIZE - 1);
    std::memcpy(state.nicknames[7], "\xcf\xf0\xe8\xe2\xe5\xf2", 7);
    state.ownIndex = 3;
    state.userCount = MAX_CLIENTS;
    state.closed = false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ClientState state;
    CheckingDialog dialog;

    // The whole input as one chunk.
    startChat(state);
    char chunk[CHUNK_RECEIVE_SIZE + 1] = {};
    std::memcpy(chunk, data, size < CHUNK_RECEIVE_SIZE ? size : CHUNK_RECEIVE_SIZE);
    dispatchChunk(state, &dialog, chunk);

    // The input as receives: a length byte, then up to that many bytes (times 16).
    startChat(state);
    std::size_t at = 0;
    while (at < size) {
        std::size_t wanted = static_cast<std::size_t>(data[at++]) * 16 + 1;
        std::size_t room = CHUNK_RECEIVE_SIZE - state.partialLength;
        if (wanted > room) wanted = room;
        if (wanted > size - at) wanted = size - at;
        if (wanted == 0) break;
        takeReceivedBytes(state, &dialog, reinterpret_cast<const char*>(data + at), wanted);
        at += wanted;
        if (state.partialLength >= CHUNK_RECEIVE_SIZE) __builtin_trap();
    }
    flushPartialLine(state, &dialog);
    return 0;
}
