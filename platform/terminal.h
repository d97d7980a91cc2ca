// The console of a console program: text colours, the key mode used while a chat
// runs, and putting the console back however the program ends. posix/ speaks to a
// terminal with ANSI sequences and termios; windows/ to the Windows console with
// WriteConsoleW (the same sequences, or SetConsoleTextAttribute where the console
// does not take them) and SetConsoleMode.
#pragma once

#include <cstddef>

namespace terminal {

// The five console attributes the server prints in (bright foreground colours).
enum Colour : int {
    LIGHT_GREEN = 0x0A,
    LIGHT_CYAN = 0x0B,
    LIGHT_RED = 0x0C,
    LIGHT_MAGENTA = 0x0D,
    YELLOW = 0x0E,
};

// Looks at standard input and output once and installs what puts the console back
// when the program is ended from outside: on POSIX the handlers of every signal
// whose default ends the process, and of Ctrl+Z (key mode and colour come back when
// it goes on); on Windows a console control handler for Ctrl+C, Ctrl+Break and the
// close box. Call before anything else and before any other thread starts, after
// setlocale: under the C locale it switches the character set to UTF-8 (POSIX).
void install();

// The character set that printed text is to be in, as codepage.h names them:
// nullptr for the one people see (the locale's on POSIX; on Windows the console's
// code page), "UTF-8" on a Windows console, whose characters go out through
// WriteConsoleW whatever its code page, and in a file or pipe on Windows, where
// the OEM code page of an English Windows would make every Cyrillic letter "?".
// After install().
const char* shownCharset();

// Everything printed after this call appears in the colour, when standard output
// is a terminal or console and neither NO_COLOR (not empty) nor TERM=dumb asks
// for plain text.
void setColour(int attribute);

// Text in one colour, a part of a line.
struct ColouredText {
    int colour;
    const char* bytes;
    std::size_t length;
};

// Prints one line: the parts one after the other, each in its colour, as
// setColour() and fwrite would, then the line's end. A colour already in force is
// not set again: the screen is the same with fewer bytes. The parts hold no line feed. For lines printed at a high
// rate: while output is batched (POSIX) the line goes straight into the batch, behind whatever was printed before it.
void printLineInColours(const ColouredText* parts, int count);

// Resets the colour and leaves key mode; safe to call more than once.
void restore();

// Standard input is a terminal (POSIX) or a console (Windows).
bool inputIsTerminal();

// Key mode: a terminal or console on standard input reads key by key, without
// echo, so that Esc is seen at once. Ctrl+C still works. No effect on a pipe or file.
void enterKeyMode();
void leaveKeyMode();
bool inKeyMode();

// Holds key mode for a scope.
class KeyMode {
public:
    KeyMode() { enterKeyMode(); }
    ~KeyMode() { leaveKeyMode(); }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;
};

// Batched output: standard output, a terminal or console and a file alike, is
// fully buffered in one large buffer, so that a screenful of lines goes out in one
// write when the buffer fills or the program flushes it (before it sleeps). On a
// POSIX terminal in key mode the line ends are written as CR LF by the program
// and the terminal's output processing is off meanwhile (same bytes on screen,
// far less work in the kernel). Ends with a flush and the buffering of before.
// On POSIX everything printed to stdout meanwhile joins the batch at once, in
// the order printed; only the thread that began the batch prints.
void beginBatchedOutput();
void endBatchedOutput();

// Writes out what waits to be printed: standard output's buffer and the batch.
// std::fflush(stdout) alone leaves the batch waiting.
void flushOutput();

// Printed bytes wait to be written (on Windows: not known, so true).
bool outputWaiting();

class BatchedOutput {
public:
    BatchedOutput() { beginBatchedOutput(); }
    ~BatchedOutput() { endBatchedOutput(); }
    BatchedOutput(const BatchedOutput&) = delete;
    BatchedOutput& operator=(const BatchedOutput&) = delete;
};

}   // namespace terminal
