// The client's command line, read before the toolkit starts so that --help and
// --version work without a display: those two, --no-transcript, and the toolkit's
// own options (-platform, -display, -style, ...), which are left for QApplication.
#pragma once

// What the command line asks of a run that goes on.
struct ClientOptions {
    bool transcript = true;   // keep the chat's transcript (--no-transcript: not)
};

// True when the run must end at once with *exitStatus: 0 after help or the version
// (on standard output), 2 after a usage error (one line on standard error).
// Otherwise *options (when given) holds what the run is to do.
bool clientShouldExit(int argc, char** argv, int* exitStatus, ClientOptions* options = nullptr);

// The program's name as it was started, for messages.
const char* clientProgramName(int argc, char** argv);
