#include "terminal.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace terminal {
namespace {

const char RESET_COLOUR[] = "\033[0m";

bool outputColours = false;
bool inputTerminal = false;
termios savedMode;
// Read by the signal handler, so plain flags of the one type a handler may touch.
volatile std::sig_atomic_t keyModeActive = 0;
volatile std::sig_atomic_t colourChanged = 0;

const char* colourSequence(int attribute) {
    switch (attribute) {
    case LIGHT_GREEN:   return "\033[92m";
    case LIGHT_CYAN:    return "\033[96m";
    case LIGHT_RED:     return "\033[91m";
    case LIGHT_MAGENTA: return "\033[95m";
    case YELLOW:        return "\033[93m";
    default:            return RESET_COLOUR;
    }
}

// Only async-signal-safe calls here: tcsetattr and write.
void restoreFromSignal() {
    if (keyModeActive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        keyModeActive = 0;
    }
    if (colourChanged) {
        ssize_t written = write(STDOUT_FILENO, RESET_COLOUR, sizeof RESET_COLOUR - 1);
        (void)written;
        colourChanged = 0;
    }
}

// NO_COLOR (set and not empty) and TERM=dumb are the user's standing wish for plain text.
bool coloursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

// The C locale's character set is ASCII, which has no Cyrillic: every nickname would
// read "???". UTF-8 shows them on practically every terminal and loses nothing in a file.
void keepCyrillicReadable() {
    const char* charset = nl_langinfo(CODESET);
    if (std::strcmp(charset, "ANSI_X3.4-1968") == 0 || std::strcmp(charset, "ASCII") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void onTerminatingSignal(int signalNumber) {
    restoreFromSignal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

}  // namespace

void install() {
    outputColours = isatty(STDOUT_FILENO) == 1 && coloursWanted();
    keepCyrillicReadable();
    inputTerminal = isatty(STDIN_FILENO) == 1;
    if (inputTerminal) tcgetattr(STDIN_FILENO, &savedMode);
    // Output to a closed pipe must not end the server; sends use MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signalNumber, &action, nullptr);
}

void setColour(int attribute) {
    if (!outputColours) return;
    std::fputs(colourSequence(attribute), stdout);
    colourChanged = 1;
}

void restore() {
    leaveKeyMode();
    if (colourChanged) {
        std::fputs(RESET_COLOUR, stdout);
        colourChanged = 0;
    }
    std::fflush(stdout);
}

bool inputIsTerminal() { return inputTerminal; }

void enterKeyMode() {
    if (!inputTerminal || keyModeActive) return;
    termios keys = savedMode;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    keyModeActive = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

void leaveKeyMode() {
    if (!keyModeActive) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    keyModeActive = 0;
}

}  // namespace terminal
