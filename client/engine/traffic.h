// The chat traffic's handling of received bytes, apart from the receive itself.
#pragma once

#include "client_state.h"

#include <cstddef>

// Takes the bytes of one receive (their text ends at the first zero byte): puts the
// waiting rest of a split line in front of them, dispatches every complete line and
// keeps the bytes after the last line feed for the next receive. A rest that would
// fill the whole receive buffer, or that a zero byte cut short, is dispatched at
// once as a line of its own.
// At most CHUNK_RECEIVE_SIZE - state.partialLength bytes are taken.
void takeReceivedBytes(ClientState& state, DialogPort* chatWindow, const char* bytes,
                       std::size_t count);

// Dispatches a waiting rest of a split line as a line of its own: the connection
// ended before its line feed came.
void flushPartialLine(ClientState& state, DialogPort* chatWindow);
