// The client's command line, read before the toolkit starts so that --help and
// --version work without a display: only those two and the toolkit's own options
// (-platform, -display, -style, ...), which are left for QApplication.
#pragma once

// True when the run must end at once with *exitStatus: 0 after help or the version
// (on standard output), 2 after a usage error (one line on standard error).
bool clientShouldExit(int argc, char** argv, int* exitStatus);

// The program's name as it was started, for messages.
const char* clientProgramName(int argc, char** argv);
