// The server's help, as each system's shell has it: cmd.exe has no printf and no
// single quotes, and Windows programs are asked for help with "/?".
// posix/ and windows/ help_text.cpp.
#pragma once

// A printf format: the program's name, CHAT_PORT, MIN_CLIENTS, MAX_CLIENTS, the
// program's name again and the discovery port.
extern const char SERVER_HELP[];
