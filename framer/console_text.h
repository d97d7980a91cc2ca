// Texts for the console: the program's texts are UTF-8, the console shows them from the
// bytes of its own code page. On POSIX terminals that is UTF-8 itself; on Windows it is
// the console's code page, the OEM one (866 on a Russian system) when there is no console.
// posix/ and windows/ console_text.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes `utf8` and a line end to `stream`. A Windows console gets the characters
// themselves, whatever its code page; a pipe or a file gets the bytes of toConsoleText.
void writeConsoleLine(std::FILE* stream, const char* utf8);

// Writes `utf8` (whole lines, each ending in '\n') to `stream`. A Windows console gets
// the characters themselves; a pipe or a file gets the UTF-8 bytes as they are.
void writeConsoleText(std::FILE* stream, const char* utf8);

// Writes `utf8` as console bytes into `out` (outSize bytes, always zero-terminated when
// outSize > 0; a text that does not fit is cut at a character boundary). Returns the
// number of bytes before the terminating zero.
std::size_t toConsoleText(const char* utf8, char* out, std::size_t outSize);
