// The server's console: text colours, the key mode used while a chat runs, and
// restoring the terminal however the program ends.
#pragma once

namespace terminal {

// The five console attributes the server prints in (bright foreground colours).
enum Colour : int {
    LIGHT_GREEN = 0x0A,
    LIGHT_CYAN = 0x0B,
    LIGHT_RED = 0x0C,
    LIGHT_MAGENTA = 0x0D,
    YELLOW = 0x0E,
};

// Looks at standard input and output once and installs the handlers that put the
// terminal back on every signal that ends the process by default, and on Ctrl+Z
// before the process stops (key mode and colour come back when it goes on). Call
// before anything else, after setlocale (under the C locale it switches the
// character set to UTF-8), and before any other thread starts: the handlers run
// on the main thread (threads started later block these signals).
void install();

// Everything printed after this call appears in the colour: bright ANSI colours
// when standard output is a terminal, plain text otherwise or with NO_COLOR or TERM=dumb.
void setColour(int attribute);

// Resets the colour and leaves key mode; safe to call more than once.
void restore();

bool inputIsTerminal();

// Key mode: a terminal on standard input reads key by key, without echo, so that
// Esc is seen at once. Signals (Ctrl+C) still work. No effect on a pipe or file.
void enterKeyMode();
void leaveKeyMode();

// Holds key mode for a scope.
class KeyMode {
public:
    KeyMode() { enterKeyMode(); }
    ~KeyMode() { leaveKeyMode(); }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;
};

}  // namespace terminal
