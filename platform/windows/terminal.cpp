#include "terminal.h"
#include "colour_sequence.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace terminal {
namespace {

// The colours travel inside the printed bytes as the sequences a terminal knows, so
// that a line in three colours is one write like any other. A console that takes
// the sequences itself (Windows 10 and later) is given them; on an older one the
// console writer turns each into the attribute it stands for: the attribute of a
// colour sequence's number (92 for "\033[92m"), or -1.
int attributeOfSequence(int number) {
    switch (number) {
    case 92:
        return LIGHT_GREEN;
    case 96:
        return LIGHT_CYAN;
    case 91:
        return LIGHT_RED;
    case 95:
        return LIGHT_MAGENTA;
    case 93:
        return YELLOW;
    default:
        return -1;
    }
}

HANDLE input = INVALID_HANDLE_VALUE;
HANDLE console = INVALID_HANDLE_VALUE;   // standard output's console, when it is one
bool outputColours = false;
bool inputConsole = false;
bool consoleTakesSequences = false;   // the console itself draws colour sequences
WORD savedAttributes = 0;             // the console's colours as we found them
DWORD savedOutputMode = 0;            // its output mode as we found it
DWORD savedInputMode = 0;             // its input mode as we found it
// Read by the control handler, which runs on a thread of its own.
volatile LONG keyModeWanted = 0;
volatile LONG colourShown = 0;
int currentAttribute = -1;   // the colour printed last, while colourShown

bool coloursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

// The console writer. On a console, standard output's descriptor is a pipe that a
// thread of its own drains: it takes the printed bytes as UTF-8 and hands the
// characters to WriteConsoleW, so that Cyrillic shows whatever the console's code
// page is, and a whole batch of lines, colours and all, is one console write. The
// stdio buffering and every printf stay as they are; only the last step changes.
class ConsoleWriter {
public:
    bool start() {
        // Moving the descriptor below closes the handle it had and points the
        // process's standard output handle at the pipe: `console` becomes a handle
        // of our own (the C runtime's closes).
        HANDLE own = duplicateOf(console);
        if (!own) return false;
        console = own;
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, PIPE_SIZE)) return false;
        thread_ = CreateThread(nullptr, 0, run, readEnd, 0, nullptr);
        int descriptor = thread_ ? _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY | _O_WRONLY) : -1;
        if (descriptor < 0) {
            // Without a thread the read end goes with the process; the write end is closed.
            CloseHandle(writeEnd);
            if (!thread_) CloseHandle(readEnd);
            return false;
        }
        std::fflush(stdout);
        bool moved = _dup2(descriptor, _fileno(stdout)) == 0;
        _close(descriptor);
        return moved;
    }

    // Everything printed is drawn before this returns (or after a few seconds, if
    // the console takes nothing). Standard output is the console again afterwards.
    void stop() {
        if (!thread_) return;
        std::fflush(stdout);
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicateOf(console)), _O_BINARY | _O_WRONLY);
        // Closing the pipe's write end ends the thread's reading once it is empty.
        if (descriptor >= 0) {
            _dup2(descriptor, _fileno(stdout));
            _close(descriptor);
        }
        WaitForSingleObject(thread_, STOP_WAIT_MS);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    static constexpr DWORD PIPE_SIZE = 64 * 1024;
    static constexpr DWORD STOP_WAIT_MS = 5000;
    static constexpr std::size_t READ_SIZE = 32 * 1024;   // a whole batch (beginBatchedOutput)

    static HANDLE duplicateOf(HANDLE handle) {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return copy;
    }

    static DWORD WINAPI run(LPVOID readEnd) {
        static char bytes[READ_SIZE];
        std::size_t kept = 0;   // the start of a character or sequence that the last read cut
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(readEnd, bytes + kept, static_cast<DWORD>(READ_SIZE - kept), &got, nullptr) || got == 0)
                break;
            std::size_t length = kept + got;
            std::size_t whole = wholePart(bytes, length);
            draw(bytes, whole);
            kept = length - whole;
            std::memmove(bytes, bytes + whole, kept);
        }
        draw(bytes, kept);
        CloseHandle(readEnd);
        return 0;
    }

    // The length of bytes[0..length) without a UTF-8 character or colour sequence
    // that the end cuts in half (kept for the next read).
    static std::size_t wholePart(const char* bytes, std::size_t length) {
        std::size_t end = length;
        // A colour sequence is at most "\033[NNm".
        for (std::size_t back = 1; back <= 4 && back <= length; ++back) {
            if (bytes[length - back] == '\033') {
                if (std::memchr(bytes + length - back, 'm', back) == nullptr) end = length - back;
                break;
            }
        }
        std::size_t lead = end;
        for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
            unsigned char byte = static_cast<unsigned char>(bytes[end - back]);
            if ((byte & 0xC0) == 0x80) continue;   // a continuation byte: look further back
            if (byte >= 0xC0) {
                std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (back < needed) lead = end - back;
            }
            break;
        }
        return lead;
    }

    static void writeText(const char* bytes, std::size_t length) {
        static wchar_t wide[READ_SIZE];
        std::size_t done = 0;
        while (done < length) {
            int chunk = static_cast<int>(length - done);
            int count = MultiByteToWideChar(CP_UTF8, 0, bytes + done, chunk, wide, static_cast<int>(READ_SIZE));
            if (count <= 0) return;
            for (DWORD written = 0, from = 0; from < static_cast<DWORD>(count); from += written) {
                if (!WriteConsoleW(console, wide + from, static_cast<DWORD>(count) - from, &written, nullptr) ||
                    written == 0)
                    return;   // what a console that fails does not take is dropped, as a stream would drop it
            }
            done += static_cast<std::size_t>(chunk);
        }
    }

    // One write while the console draws the sequences itself; otherwise one write
    // per run of one colour, the attribute set between them.
    static void draw(const char* bytes, std::size_t length) {
        if (consoleTakesSequences) {
            writeText(bytes, length);
            return;
        }
        const char* const end = bytes + length;
        const char* run = bytes;
        for (const char* at = bytes; at < end;) {
            const char* escape = static_cast<const char*>(std::memchr(at, '\033', static_cast<std::size_t>(end - at)));
            if (!escape) break;
            int number = 0;
            const char* p = escape + 1;
            bool colour = p < end && *p == '[';
            for (++p; colour && p < end && *p >= '0' && *p <= '9'; ++p) number = number * 10 + (*p - '0');
            colour = colour && p < end && *p == 'm' && attributeOfSequence(number) >= 0;
            if (!colour) {
                at = escape + 1;
                continue;
            }
            writeText(run, static_cast<std::size_t>(escape - run));
            SetConsoleTextAttribute(console, static_cast<WORD>(attributeOfSequence(number)));
            run = at = p + 1;
        }
        writeText(run, static_cast<std::size_t>(end - run));
    }

    HANDLE thread_ = nullptr;
};

ConsoleWriter writer;
bool writerRuns = false;

void giveConsoleBack() {
    if (InterlockedCompareExchange(&keyModeWanted, 0, 0)) SetConsoleMode(input, savedInputMode);
    if (InterlockedCompareExchange(&colourShown, 0, 0)) SetConsoleTextAttribute(console, savedAttributes);
    if (console != INVALID_HANDLE_VALUE) SetConsoleMode(console, savedOutputMode);
}

// Whether the console draws colour sequences itself. Some consoles accept the mode
// and still put the sequence's characters into the cells (wine's does): a sequence
// that does nothing visible is written, and if the cursor moved, it is taken back
// and the mode given up.
bool drawsSequences(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& before) {
    if (!SetConsoleMode(output, savedOutputMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    static const wchar_t SAVE_AND_RESTORE_CURSOR[] = L"\0337\0338";
    const DWORD length = static_cast<DWORD>(std::size(SAVE_AND_RESTORE_CURSOR) - 1);
    DWORD written = 0;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (WriteConsoleW(output, SAVE_AND_RESTORE_CURSOR, length, &written, nullptr) &&
        GetConsoleScreenBufferInfo(output, &after) && after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y)
        return true;
    SetConsoleMode(output, savedOutputMode);
    DWORD filled = 0;
    FillConsoleOutputCharacterW(output, L' ', written, before.dwCursorPosition, &filled);
    SetConsoleCursorPosition(output, before.dwCursorPosition);
    return false;
}

// Ctrl+C, Ctrl+Break, the close box, log-off and shut-down: the console is shared
// with the shell that started us, so it gets its colours and line editing back.
// FALSE lets the default handling end the process.
BOOL WINAPI onConsoleControl(DWORD) {
    giveConsoleBack();
    return FALSE;
}

}   // namespace

void install() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    input = GetStdHandle(STD_INPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleScreenBufferInfo(output, &screen) &&
        GetConsoleMode(output, &savedOutputMode)) {
        console = output;
        savedAttributes = screen.wAttributes;
        consoleTakesSequences = drawsSequences(console, screen);
        writerRuns = writer.start();
        // Without the writer the bytes go to the console as they are, in its code
        // page, and the colours with them would show as text.
        outputColours = writerRuns && coloursWanted();
        // The C runtime leaves a console's output unbuffered: one write per
        // character. The programs flush before every wait.
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    }
    inputConsole = input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &savedInputMode);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

// A file or a pipe gets UTF-8: the console's code page is the OEM one there, and
// on a Windows that is not Russian (OEM 437) it has no Cyrillic at all. Only a
// console without the writer takes the bytes of its own code page.
const char* shownCharset() { return writerRuns || console == INVALID_HANDLE_VALUE ? "UTF-8" : nullptr; }

void setColour(int attribute) {
    if (!outputColours) return;
    Sequence chosen = colourSequence(attribute, NOTHING);
    std::fwrite(chosen.bytes, 1, chosen.length, stdout);
    currentAttribute = attribute;
    InterlockedExchange(&colourShown, 1);
}

void printLineInColours(const ColouredText* parts, int count) {
    for (int k = 0; k < count; ++k) {
        if (outputColours && !(colourShown && currentAttribute == parts[k].colour)) setColour(parts[k].colour);
        std::fwrite(parts[k].bytes, 1, parts[k].length, stdout);
    }
    std::fputc('\n', stdout);
}

void restore() {
    leaveKeyMode();
    std::fflush(stdout);
    if (writerRuns) writer.stop();
    writerRuns = false;
    outputColours = false;
    if (InterlockedExchange(&colourShown, 0)) SetConsoleTextAttribute(console, savedAttributes);
    if (console != INVALID_HANDLE_VALUE) SetConsoleMode(console, savedOutputMode);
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
}   // namespace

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

}   // namespace terminal
