// The server's command line: --help, --version and an optional participant count
// that stands in for the operator's answer to the prompt.
#pragma once

#include <chrono>
#include <cstdio>

struct ServerOptions {
    bool exitNow = false;       // help, the version or a usage error has been printed
    int exitStatus = 0;         // with exitNow: 0 after help or the version, 2 after a usage error
    int participantCount = 0;   // from the command line, already in range; 0: ask the operator
};

// Reads the arguments with getopt_long. Help and the version go to `out`; a usage
// error is one line on `err`. Nothing else is done, so this runs before the server
// opens its socket.
ServerOptions parseServerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);

// The hold limit from LANCHAT_HOLD_LIMIT_MS (text, may be null): a whole number of
// milliseconds from 1 to a day; anything else gives fallback. Tests shorten the
// limit so that a participant that holds the relay is dropped without a long wait.
std::chrono::milliseconds holdLimitFromEnvironment(const char* text, std::chrono::milliseconds fallback);
