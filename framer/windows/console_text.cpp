#include "console_text.h"

#include <windows.h>

#include <io.h>

namespace {

constexpr int WIDE_SIZE = 2048;   // the help with a long program name

// The console's own code page; without a console (output into a pipe or a file) the OEM
// code page, the one CharToOemA converts to.
UINT consoleCodePage() {
    UINT codePage = GetConsoleOutputCP();
    return codePage ? codePage : GetOEMCP();
}

}   // namespace

std::size_t toConsoleText(const char* utf8, char* out, std::size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = '\0';
    wchar_t wide[WIDE_SIZE];
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, WIDE_SIZE);
    if (wideLength <= 0) return 0;
    int limit = outSize > 0x7FFFFFFF ? 0x7FFFFFFF : int(outSize);
    // Characters the code page lacks become its default character ("?").
    int length = WideCharToMultiByte(consoleCodePage(), 0, wide, -1, out, limit, nullptr, nullptr);
    if (length <= 0) {
        // Too long for `out`: convert character by character until it is full.
        std::size_t used = 0;
        for (int i = 0; i < wideLength - 1; ++i) {
            char bytes[8];
            int n = WideCharToMultiByte(consoleCodePage(), 0, wide + i, 1, bytes, sizeof bytes, nullptr, nullptr);
            if (n <= 0 || used + std::size_t(n) >= outSize) break;
            for (int k = 0; k < n; ++k) out[used++] = bytes[k];
        }
        out[used] = '\0';
        return used;
    }
    return std::size_t(length - 1);
}

namespace {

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
    char bytes[WIDE_SIZE * 2];
    toConsoleText(utf8, bytes, sizeof bytes);
    std::fputs(bytes, stream);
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
