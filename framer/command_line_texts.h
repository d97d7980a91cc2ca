// What the command line shows and reads as each system has it: the help names that
// system's paths and a session its own shell runs, and a Windows shell gives the
// program's whole path, with backslashes or a drive. posix/ and windows/
// command_line_texts.cpp.
#pragma once

// A printf format with the program's name.
extern const char FRAMER_HELP[];

// True when `c` ends a folder's name in a path the shell gave.
bool isFolderSeparator(char c);
