#include "terminal.h"
#include "colour_sequence.h"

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

constexpr Sequence RESET_COLOUR = sequence("\033[0m");

bool outputColours = false;
bool inputTerminal = false;
termios savedMode;                    // the terminal as we found it
termios keyMode;                      // the same without line editing and echo
termios batchedMode;                  // key mode without output processing, while batched output ends lines itself
bool outputIsInputTerminal = false;   // standard output is the terminal of standard input
// Read by the signal handlers, so plain flags of the one type a handler may touch.
volatile std::sig_atomic_t keyModeWanted = 0;   // a KeyMode scope is open
volatile std::sig_atomic_t colourShown = 0;     // a colour is in force on standard output
volatile std::sig_atomic_t currentColour = 0;
volatile std::sig_atomic_t rawOutputWanted = 0;   // batched output writes CR LF itself

// Every signal whose default action ends the process. SIGPIPE is ignored instead,
// SIGKILL cannot be caught; the real-time signals are added in install().
const int TERMINATING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

sigset_t handledSignals;   // blocked while the key mode changes and while any handler runs

// What follows runs in signal handlers: async-signal-safe calls only (signal-safety(7)).

void writeText(Sequence text) {
    ssize_t written = write(STDOUT_FILENO, text.bytes, text.length);
    (void)written;
}

// The one rule for every change of the terminal's modes, entering key mode and
// leaving it alike. A controlling terminal's modes are ours to change only while
// our process group is in its foreground: from the background, tcsetattr() would
// stop us with SIGTTOU. A terminal that is not our controlling terminal (setsid, or
// a supervisor that opened it for us) has no job control for us: it is always ours.
// Keeps errno: it runs in signal handlers.
bool ownsTerminal() {
    if (!inputTerminal) return false;
    int savedErrno = errno;
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    bool owned = foreground == -1 ? errno == ENOTTY : foreground == getpgrp();
    errno = savedErrno;
    return owned;
}

void giveTerminalBack() {
    if (keyModeWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    if (colourShown) writeText(RESET_COLOUR);
}

void takeTerminalAgain() {
    if (keyModeWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, rawOutputWanted ? &batchedMode : &keyMode);
    if (colourShown) writeText(colourSequence(currentColour, RESET_COLOUR));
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
    int savedErrno = errno;
    giveTerminalBack();
    setHandler(signalNumber, SIG_DFL);
    raise(signalNumber);   // blocked until this handler returns; then the default action ends us
    errno = savedErrno;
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

}   // namespace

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
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaddset(&handledSignals, signalNumber);
    sigaddset(&handledSignals, SIGTSTP);
    sigaddset(&handledSignals, SIGCONT);
    for (int signalNumber : TERMINATING_SIGNALS) handleIfDefault(signalNumber, onTerminatingSignal);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        handleIfDefault(signalNumber, onTerminatingSignal);
    handleIfDefault(SIGTSTP, onStop);
    handleIfDefault(SIGCONT, onContinue);
}

const char* shownCharset() { return nullptr; }

void setColour(int attribute) {
    if (!outputColours) return;
    Sequence chosen = colourSequence(attribute, RESET_COLOUR);
    std::fwrite(chosen.bytes, 1, chosen.length, stdout);
    currentColour = attribute;
    colourShown = 1;
}

void restore() {
    leaveKeyMode();
    if (colourShown) {
        std::fwrite(RESET_COLOUR.bytes, 1, RESET_COLOUR.length, stdout);
        colourShown = 0;
    }
    flushOutput();
}

bool inputIsTerminal() { return inputTerminal; }

bool inKeyMode() { return keyModeWanted != 0; }

namespace {
// Static: its pages cost memory only once a busy chat has filled them. Room for a
// few hundred console lines. Larger batches were measured to save nothing on a
// terminal: the kernel takes a write to it in pieces of 2 KiB all the same.
constexpr std::size_t BATCH_SIZE = 32 * 1024;
char batch[BATCH_SIZE];
std::size_t batchLength = 0;

// While the batch lasts stdout is an unbuffered stream whose bytes join the batch
// at once, so that printf's lines and printLineInColours()'s keep their order;
// this is the stream that stdout stood for before.
FILE* stdoutBeforeBatch = nullptr;

bool writeAll(const char* bytes, std::size_t length) {
    for (std::size_t written = 0; written < length;) {
        ssize_t result = write(STDOUT_FILENO, bytes + written, length - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        written += static_cast<std::size_t>(result);
    }
    return true;
}

// What a console that fails does not take is dropped, as a stream would drop it.
void writeBatch() {
    if (batchLength > 0) writeAll(batch, batchLength);
    batchLength = 0;
}

void appendToBatch(const char* bytes, std::size_t length) {
    if (length > BATCH_SIZE - batchLength) {
        writeBatch();
        if (length > BATCH_SIZE) {   // longer than the whole batch: it goes as it is
            writeAll(bytes, length);
            return;
        }
    }
    std::memcpy(batch + batchLength, bytes, length);
    batchLength += length;
}

// On a terminal the kernel's output processing (ONLCR) handles every byte and
// writes each line feed as a write of its own, which costs more than the rest of
// a relayed line. While output is batched in key mode it is switched off, and
// the batch gets CR LF for every line feed instead: the terminal receives the
// same bytes. printLineInColours() knows where its line ends; stdio's bytes are
// searched for their line feeds here.
ssize_t appendPrinted(void*, const char* bytes, std::size_t size) {
    if (!rawOutputWanted) {
        appendToBatch(bytes, size);
        return static_cast<ssize_t>(size);
    }
    const char* const end = bytes + size;
    for (const char* next = bytes; next < end;) {
        const char* lineFeed = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
        const char* runEnd = lineFeed ? lineFeed : end;
        appendToBatch(next, static_cast<std::size_t>(runEnd - next));
        if (!lineFeed) break;
        appendToBatch("\r\n", 2);
        next = lineFeed + 1;
    }
    return static_cast<ssize_t>(size);
}

// Key mode on the terminal that is also standard output, which turns line feeds into CR LF.
bool mayEndLinesHere() {
    return keyModeWanted && outputIsInputTerminal && (keyMode.c_oflag & OPOST) && (keyMode.c_oflag & ONLCR) &&
           ownsTerminal();
}

// What puts colour in force for a line's part: nothing when it is in force
// already or colours are off. From here on it counts as shown.
Sequence changeTo(int colour) {
    if (!outputColours || (colourShown && currentColour == colour)) return NOTHING;
    currentColour = colour;
    colourShown = 1;
    return colourSequence(colour, RESET_COLOUR);
}

// Not batched: one lock of the stream for the whole line.
void printLineThroughStdio(const ColouredText* parts, int count) {
    flockfile(stdout);
    for (int k = 0; k < count; ++k) {
        Sequence change = changeTo(parts[k].colour);
        fwrite_unlocked(change.bytes, 1, change.length, stdout);
        fwrite_unlocked(parts[k].bytes, 1, parts[k].length, stdout);
    }
    putc_unlocked('\n', stdout);
    funlockfile(stdout);
}

}   // namespace

void printLineInColours(const ColouredText* parts, int count) {
    if (!stdoutBeforeBatch) {
        printLineThroughStdio(parts, count);
        return;
    }
    for (int k = 0; k < count; ++k) {
        Sequence change = changeTo(parts[k].colour);
        appendToBatch(change.bytes, change.length);
        appendToBatch(parts[k].bytes, parts[k].length);
    }
    if (rawOutputWanted)
        appendToBatch("\r\n", 2);
    else
        appendToBatch("\n", 1);
}

// glibc's standard streams are plain variables that a program may point elsewhere
// (the glibc manual, "Standard Streams"), so the batch can replace stdout for a
// while. Without the stream (no memory) nothing is batched.
void beginBatchedOutput() {
    std::fflush(stdout);
    FILE* intoBatch = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, appendPrinted, nullptr, nullptr});
    if (!intoBatch) return;
    std::setvbuf(intoBatch, nullptr, _IONBF, 0);
    SignalsHeld held;
    stdoutBeforeBatch = stdout;
    stdout = intoBatch;
    if (mayEndLinesHere()) {
        rawOutputWanted = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &batchedMode);
    }
}

void endBatchedOutput() {
    flushOutput();
    if (!stdoutBeforeBatch) return;
    SignalsHeld held;
    if (rawOutputWanted && ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    rawOutputWanted = 0;
    std::fclose(stdout);
    stdout = stdoutBeforeBatch;
    stdoutBeforeBatch = nullptr;
}

void flushOutput() {
    std::fflush(stdout);
    writeBatch();
}

bool outputWaiting() { return batchLength > 0 || __fpending(stdout) > 0; }

// Key mode is wanted from here on; the terminal is switched when it is ours
// (ownsTerminal()), or else when we go on in its foreground (onContinue).
void enterKeyMode() {
    if (!inputTerminal || keyModeWanted) return;
    SignalsHeld held;
    keyModeWanted = 1;
    if (ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
}

void leaveKeyMode() {
    if (!keyModeWanted) return;
    writeBatch();   // its line ends are CR LF while output processing is off
    SignalsHeld held;
    keyModeWanted = 0;
    rawOutputWanted = 0;
    if (ownsTerminal()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

}   // namespace terminal
