/*
 * Passes UTF-8 bytes through unchanged; only the line form flushes the stream.
 */
#include "console_text.h"

void writeConsoleLine(std::FILE* stream, const char* utf8) {
    std::fputs(utf8, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void writeConsoleText(std::FILE* stream, const char* utf8) { std::fputs(utf8, stream); }
