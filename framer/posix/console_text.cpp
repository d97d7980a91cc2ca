/*
 * Passes UTF-8 text on unchanged, either cut to fit a caller's buffer or written straight to a
 * stream.
 */
#include "console_text.h"

#include <cstring>

std::size_t toConsoleText(const char* utf8, char* out, std::size_t outSize) {
    if (outSize == 0) return 0;
    std::size_t length = std::strlen(utf8);
    if (length >= outSize) {
        // Keeps a byte for the terminator. A single two-byte character with outSize 2 gives length
        // 1, then 0.
        length = outSize - 1;
        // Never half a character: back off over UTF-8 continuation bytes.
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out, utf8, length);
    out[length] = '\0';
    return length;
}

void writeConsoleLine(std::FILE* stream, const char* utf8) {
    std::fputs(utf8, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void writeConsoleText(std::FILE* stream, const char* utf8) { std::fputs(utf8, stream); }
