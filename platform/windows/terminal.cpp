#include "terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal {
namespace {

HANDLE output = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
bool outputColours = false;
bool inputConsole = false;
WORD savedAttributes = 0;    // the console's colours as we found them
DWORD savedInputMode = 0;    // its input mode as we found it
// Read by the control handler, which runs on a thread of its own.
volatile LONG keyModeWanted = 0;
volatile LONG colourShown = 0;
int currentAttribute = -1;   // the colour set last, while colourShown

bool coloursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

void giveConsoleBack() {
    if (InterlockedCompareExchange(&keyModeWanted, 0, 0)) SetConsoleMode(input, savedInputMode);
    if (InterlockedCompareExchange(&colourShown, 0, 0)) SetConsoleTextAttribute(output, savedAttributes);
}

// Ctrl+C, Ctrl+Break, the close box, log-off and shut-down: the console is shared
// with the shell that started us, so it gets its colours and line editing back.
// FALSE lets the default handling end the process.
BOOL WINAPI onConsoleControl(DWORD) {
    giveConsoleBack();
    return FALSE;
}

}  // namespace

void install() {
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    input = GetStdHandle(STD_INPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleScreenBufferInfo(output, &screen)) {
        savedAttributes = screen.wAttributes;
        outputColours = coloursWanted();
        // The bytes printed are already in the console's code page (codepage.h): in
        // text mode the C runtime would convert them once more, from the ANSI code
        // page, and a line feed alone ends a line on a console.
        _setmode(_fileno(stdout), _O_BINARY);
        // The C runtime leaves a console's output unbuffered: one console write per
        // character. The programs flush before every wait and colour change.
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    }
    inputConsole = input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &savedInputMode);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void setColour(int attribute) {
    if (!outputColours) return;
    currentAttribute = attribute;
    // The attribute applies to what the console draws from now on: what the C
    // runtime still holds must be drawn in the colour before.
    std::fflush(stdout);
    SetConsoleTextAttribute(output, static_cast<WORD>(attribute));
    InterlockedExchange(&colourShown, 1);
}

void printLineInColours(const ColouredText* parts, int count) {
    for (int k = 0; k < count; ++k) {
        if (!(InterlockedCompareExchange(&colourShown, 0, 0) && currentAttribute == parts[k].colour)) setColour(parts[k].colour);
        std::fwrite(parts[k].bytes, 1, parts[k].length, stdout);
    }
    std::fputc('\n', stdout);
}

void restore() {
    leaveKeyMode();
    std::fflush(stdout);
    if (InterlockedExchange(&colourShown, 0)) SetConsoleTextAttribute(output, savedAttributes);
}

bool inputIsTerminal() { return inputConsole; }

// Without line input and echo, each key is an input record of its own at once;
// processed input stays, so Ctrl+C still reaches the control handler.
void enterKeyMode() {
    if (!inputConsole || keyModeWanted) return;
    InterlockedExchange(&keyModeWanted, 1);
    SetConsoleMode(input, savedInputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

void leaveKeyMode() {
    if (!InterlockedExchange(&keyModeWanted, 0)) return;
    SetConsoleMode(input, savedInputMode);
}

bool inKeyMode() { return keyModeWanted != 0; }

namespace {
// Static: the stream uses it until the batch ends. Room for a few hundred console lines.
char batchBuffer[32 * 1024];
}  // namespace

void beginBatchedOutput() {
    std::fflush(stdout);
    std::setvbuf(stdout, batchBuffer, _IOFBF, sizeof batchBuffer);
}

// Back to the runtime's own buffer of 4096 bytes, which a console gets in install()
// and a pipe or file has by default.
void endBatchedOutput() {
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
}

void flushOutput() { std::fflush(stdout); }

// The C runtime does not tell how full its buffer is.
bool outputWaiting() { return true; }

}  // namespace terminal
