// Client.exe's command line. A program without a console answers in a message box:
// the help (--help, -h, /?), the version (--version, -V) or a usage error.
#pragma once

#include <cstddef>

struct ClientOptions {
    bool keepTranscript = true;   // --no-transcript turns the chat's transcript off
};

enum class CommandLineOutcome {
    Run,       // start the program with the options
    Help,      // `message` holds the help
    Version,   // `message` holds the version
    Error,     // `message` says what was wrong
};

// Reads the arguments after the program's name (UTF-16). `message` (capacity cap
// units, zero-terminated) gets the text to show for every outcome but Run.
CommandLineOutcome readCommandLine(int argc, wchar_t** argv, ClientOptions& options, wchar_t* message, std::size_t cap);
