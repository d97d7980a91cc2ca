// Texts for the console: the program's texts are UTF-8. A POSIX terminal shows UTF-8
// itself; a Windows console is given the characters, whatever its code page. A pipe or
// a file gets the UTF-8 bytes on every system: the OEM code page a Windows console
// program would otherwise use has no Cyrillic on an English Windows (437), and a
// file's reader should not have to know which Windows wrote it.
// posix/ and windows/ console_text.cpp.
#pragma once

#include <cstdio>

// Writes `utf8` and a line end to `stream`.
void writeConsoleLine(std::FILE* stream, const char* utf8);

// Writes `utf8` (whole lines, each ending in '\n') to `stream`.
void writeConsoleText(std::FILE* stream, const char* utf8);
