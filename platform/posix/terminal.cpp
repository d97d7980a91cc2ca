#include "terminal.h"

#include <langinfo.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace terminal {
namespace {

const char RESET_COLOUR[] = "\033[0m";

bool outputColours = false;
bool inputTerminal = false;
termios savedMode;   // the terminal as we found it
termios keyMode;     // the same without line editing and echo
termios batchedMode; // key mode without output processing, while batched output ends lines itself
bool outputIsInputTerminal = false;   // standard output is the terminal of standard input
// Read by the signal handlers, so plain flags of the one type a handler may touch.
volatile std::sig_atomic_t keyModeWanted = 0;   // a KeyMode scope is open
volatile std::sig_atomic_t colourShown = 0;     // a colour is in force on standard output
volatile std::sig_atomic_t currentColour = 0;
volatile std::sig_atomic_t rawOutputWanted = 0;   // batched output writes CR LF itself

// Every signal whose default action ends the process. SIGPIPE is ignored instead,
// SIGKILL cannot be caught; the real-time signals are added in install().
const int TERMINATING_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

sigset_t handledSignals;   // blocked while the key mode changes and while any handler runs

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

// What follows runs in signal handlers: async-signal-safe calls only (signal-safety(7)).

void writeText(const char* text) {
    ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;
}

// The terminal's modes are ours to change only while our process group is in its
// foreground: from the background, tcsetattr() would stop us with SIGTTOU.
bool ownsTerminal() { return inputTerminal && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void giveTerminalBack() {
    if (keyModeWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    if (colourShown) writeText(RESET_COLOUR);
}

void takeTerminalAgain() {
    if (keyModeWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, rawOutputWanted ? &batchedMode : &keyMode);
    if (colourShown) writeText(colourSequence(currentColour));
}

void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = handledSignals;
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

void onTerminatingSignal(int signalNumber) {
    giveTerminalBack();
    setHandler(signalNumber, SIG_DFL);
    raise(signalNumber);   // blocked until this handler returns; then the default action ends us
}

// Ctrl+Z: the terminal goes back to the shell before we stop, and key mode comes
// back when we go on. In an orphaned process group the kernel discards the stop,
// and we go on at once.
void onStop(int) {
    int savedErrno = errno;
    giveTerminalBack();
    setHandler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);   // the stop happens here
    setHandler(SIGTSTP, onStop);
    takeTerminalAgain();
    errno = savedErrno;
}

// Also after SIGSTOP, which cannot be caught: the shell may have reset the terminal meanwhile.
void onContinue(int) {
    int savedErrno = errno;
    takeTerminalAgain();
    errno = savedErrno;
}

// A disposition that is not the default was chosen by whoever started us (nohup
// ignores SIGHUP) or by a sanitizer's runtime: it stays.
void handleIfDefault(int signalNumber, void (*handler)(int)) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    setHandler(signalNumber, handler);
}

// Changes of the key mode happen with the handlers held off, so that a handler
// never sees the flag and the terminal disagree.
class SignalsHeld {
public:
    SignalsHeld() { pthread_sigmask(SIG_BLOCK, &handledSignals, &previous_); }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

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

}  // namespace

void install() {
    outputColours = isatty(STDOUT_FILENO) == 1 && coloursWanted();
    keepCyrillicReadable();
    inputTerminal = isatty(STDIN_FILENO) == 1;
    if (inputTerminal) {
        tcgetattr(STDIN_FILENO, &savedMode);
        keyMode = savedMode;
        keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keyMode.c_cc[VMIN] = 1;
        keyMode.c_cc[VTIME] = 0;
        batchedMode = keyMode;
        batchedMode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        struct stat in, out;
        outputIsInputTerminal = isatty(STDOUT_FILENO) == 1 && fstat(STDIN_FILENO, &in) == 0 &&
                                fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
    }
    // Output to a closed pipe must not end the server; sends use MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&handledSignals);
    for (int signalNumber : TERMINATING_SIGNALS) sigaddset(&handledSignals, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&handledSignals, signalNumber);
    sigaddset(&handledSignals, SIGTSTP);
    sigaddset(&handledSignals, SIGCONT);
    for (int signalNumber : TERMINATING_SIGNALS) handleIfDefault(signalNumber, onTerminatingSignal);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        handleIfDefault(signalNumber, onTerminatingSignal);
    handleIfDefault(SIGTSTP, onStop);
    handleIfDefault(SIGCONT, onContinue);
}

void setColour(int attribute) {
    if (!outputColours) return;
    std::fputs(colourSequence(attribute), stdout);
    currentColour = attribute;
    colourShown = 1;
}

// One lock of the stream for the whole line: at full load a console line is
// printed for every relayed text.
void printInColours(const ColouredText* parts, int count) {
    flockfile(stdout);
    for (int k = 0; k < count; ++k) {
        if (outputColours && !(colourShown && currentColour == parts[k].colour)) {
            fputs_unlocked(colourSequence(parts[k].colour), stdout);
            currentColour = parts[k].colour;
            colourShown = 1;
        }
        fwrite_unlocked(parts[k].bytes, 1, parts[k].length, stdout);
    }
    funlockfile(stdout);
}

void restore() {
    leaveKeyMode();
    if (colourShown) {
        std::fputs(RESET_COLOUR, stdout);
        colourShown = 0;
    }
    std::fflush(stdout);
}

bool inputIsTerminal() { return inputTerminal; }

bool inKeyMode() { return keyModeWanted != 0; }

namespace {
// Static: the stream may keep it after the batch ends. Room for a few hundred console lines.
char batchBuffer[32 * 1024];

// On a terminal the kernel's output processing (ONLCR) handles every byte and
// writes each line feed as a write of its own, which costs more than the rest of
// a relayed line. While output is batched in key mode it is switched off, and the
// stream below writes CR LF itself: the terminal receives the same bytes.
FILE* processedStdout = nullptr;   // the stream that stdout stood for before, while the batch lasts

bool writeAll(const char* bytes, std::size_t length) {
    for (std::size_t written = 0; written < length;) {
        ssize_t result = write(STDOUT_FILENO, bytes + written, length - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        written += static_cast<std::size_t>(result);
    }
    return true;
}

// A batch is mostly whole lines: each goes in as one copy and its CR LF after it,
// and a whole batch with its CRs is one write. Only the stream's own flush calls it.
char expanded[sizeof batchBuffer + sizeof batchBuffer / 2];

ssize_t writeWithCarriageReturns(void*, const char* bytes, std::size_t size) {
    std::size_t length = 0;
    const char* const end = bytes + size;
    for (const char* next = bytes; next < end;) {
        const char* lineFeed = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
        std::size_t run = static_cast<std::size_t>((lineFeed ? lineFeed : end) - next);
        std::size_t lineEnd = lineFeed ? 2 : 0;
        if (length + run + lineEnd > sizeof expanded) {
            if (!writeAll(expanded, length)) return -1;
            length = 0;
            if (run + lineEnd > sizeof expanded) {   // a line longer than the buffer goes as it is
                if (!writeAll(next, run) || (lineFeed && !writeAll("\r\n", 2))) return -1;
                next += run + (lineFeed ? 1 : 0);
                continue;
            }
        }
        std::memcpy(expanded + length, next, run);
        length += run;
        if (lineFeed) {
            expanded[length++] = '\r';
            expanded[length++] = '\n';
        }
        next += run + (lineFeed ? 1 : 0);
    }
    if (!writeAll(expanded, length)) return -1;
    return static_cast<ssize_t>(size);
}

// Key mode on the terminal that is also standard output, which turns line feeds into CR LF.
bool mayEndLinesHere() {
    return keyModeWanted && outputIsInputTerminal && (keyMode.c_oflag & OPOST) && (keyMode.c_oflag & ONLCR) &&
           ownsTerminal();
}

}  // namespace

// glibc's standard streams are plain variables that a program may point elsewhere
// (the glibc manual, "Standard Streams"), so the batch can replace stdout for a while.
void beginBatchedOutput() {
    std::fflush(stdout);
    if (mayEndLinesHere()) {
        FILE* ownLines = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, writeWithCarriageReturns, nullptr, nullptr});
        if (ownLines) {
            SignalsHeld held;
            processedStdout = stdout;
            stdout = ownLines;
            rawOutputWanted = 1;
            tcsetattr(STDIN_FILENO, TCSANOW, &batchedMode);
        }
    }
    std::setvbuf(stdout, batchBuffer, _IOFBF, sizeof batchBuffer);
}

void endBatchedOutput() {
    std::fflush(stdout);
    if (processedStdout) {
        SignalsHeld held;
        if (keyModeWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
        rawOutputWanted = 0;
        std::fclose(stdout);
        stdout = processedStdout;
        processedStdout = nullptr;
        return;
    }
    if (isatty(STDOUT_FILENO) == 1) std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

bool outputWaiting() { return __fpending(stdout) > 0; }

void enterKeyMode() {
    if (!inputTerminal || keyModeWanted) return;
    SignalsHeld held;
    keyModeWanted = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
}

void leaveKeyMode() {
    if (!keyModeWanted) return;
    SignalsHeld held;
    keyModeWanted = 0;
    rawOutputWanted = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

}  // namespace terminal
