// The raw side of console input, one backend per system (posix/ and windows/
// console_source.cpp): the bytes or keys typed and waiting for them. The server's
// operator input (server/console_input.cpp) is built on it.
#pragma once

#include "waiting.h"

#include <cstddef>

namespace console_source {

enum class Wait { Block, DoNotBlock };

// Reads typed bytes: a pipe's or file's bytes as they come, a terminal's in its
// current mode; on a Windows console in key mode the characters of the keys
// pressed (Esc is 0x1B). Bytes read; 0 at the end of the input or on a read
// error; -1 when nothing waits and wait is DoNotBlock.
long read(char* into, std::size_t room, Wait wait);

// True when typed input waits, within timeoutMs (0: look only).
bool waiting(int timeoutMs);

// True when keys without a character arrive as escape sequences (a POSIX terminal).
bool keysAsSequences();

// What a wait watches for typed input.
waiting::Waitable waitable();

// Blocks until one key is pressed (a byte comes) or the input ends.
void waitForKey();

}   // namespace console_source
