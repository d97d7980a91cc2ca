#include "console_text.h"

#include <windows.h>

#include <io.h>

namespace {

constexpr int WIDE_SIZE = 2048;   // the help with a long program name

// The console behind `stream`, or nullptr for a pipe or a file.
HANDLE consoleOf(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console draws the characters; no code page stands between. False when the
// text does not fit the conversion's buffer.
bool writeWide(HANDLE console, const char* utf8, bool lineEnd) {
    wchar_t wide[WIDE_SIZE];
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, WIDE_SIZE - 2);
    if (wideLength <= 0) return false;
    --wideLength;   // the terminating zero
    if (lineEnd) {
        wide[wideLength++] = L'\r';
        wide[wideLength++] = L'\n';
    }
    DWORD written = 0;
    WriteConsoleW(console, wide, DWORD(wideLength), &written, nullptr);
    return true;
}

}   // namespace

void writeConsoleLine(std::FILE* stream, const char* utf8) {
    std::fflush(stream);
    HANDLE console = consoleOf(stream);
    if (console && writeWide(console, utf8, true)) return;
    std::fputs(utf8, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void writeConsoleText(std::FILE* stream, const char* utf8) {
    std::fflush(stream);
    HANDLE console = consoleOf(stream);
    if (console && writeWide(console, utf8, false)) return;
    std::fputs(utf8, stream);
    std::fflush(stream);
}
