// framer's command line: --help and --version. The tool takes no other arguments.
#pragma once

#include <cstdio>

// True when the run must end at once with *exitStatus: 0 after help or the version
// (printed on `out`), 2 after a usage error (one line on `err`). Reads the arguments
// with getopt_long and touches no file.
bool framerShouldExit(int argc, char** argv, std::FILE* out, std::FILE* err, int* exitStatus);
