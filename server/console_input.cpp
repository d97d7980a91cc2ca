#include "console_input.h"

#include "chat_protocol.h"
#include "console_source.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>

namespace console {
namespace {

using console_source::Wait;

constexpr char ESC = 0x1B;
// How long a terminal may take to deliver the rest of a key's escape sequence.
constexpr int ESCAPE_SEQUENCE_WAIT_MS = 30;
constexpr std::size_t INPUT_BUFFER_SIZE = 4096;

struct InputBuffer {
    char bytes[INPUT_BUFFER_SIZE];
    std::size_t start = 0;            // first byte not yet used
    std::size_t end = 0;              // one past the last byte read
    bool ended = false;               // end of input or a read error: nothing more will come
    bool skippingLine = false;        // the rest of a refused line longer than the buffer is still coming
    bool lineFeedEndsEnter = false;   // the last Enter was a CR: a line feed right after it is the same Enter
};

// What readInteger's blocking reads watch besides the input.
struct ReadingCompanion {
    waiting::Watch watch;
    void (*onReady)(void*) = nullptr;
    void* context = nullptr;
};

ReadingCompanion companion;

InputBuffer input;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes not yet used move to the start of the buffer, making room at its end.
void moveLeftoverToFront() {
    if (input.start == 0) return;
    std::memmove(input.bytes, input.bytes + input.start, input.end - input.start);
    input.end -= input.start;
    input.start = 0;
}

// Before a blocking read: waits for typed input and the companion together, and
// serves the companion until input comes. A failed wait leaves the read to wait alone.
void waitWithCompanion() {
    while (companion.onReady != nullptr && !input.ended) {
        waiting::Watch watches[2] = {waiting::objectWatch(console_source::waitable()), companion.watch};
        if (waiting::waitAny(watches, 2) < 0) return;
        if (watches[1].ready) companion.onReady(companion.context);
        if (watches[0].ready) return;
    }
}

// One read into the free end of the buffer. Output is flushed first so that the
// prompt is on the screen while the operator types.
void readMore(Wait wait = Wait::Block) {
    std::fflush(stdout);
    if (wait == Wait::Block) waitWithCompanion();
    if (input.start == input.end) input.start = input.end = 0;
    if (input.end == INPUT_BUFFER_SIZE) moveLeftoverToFront();
    if (input.end == INPUT_BUFFER_SIZE) return;   // a line longer than the buffer: parse what is there
    long got = console_source::read(input.bytes + input.end, INPUT_BUFFER_SIZE - input.end, wait);
    if (got < 0) return;
    if (got == 0) {
        input.ended = true;
        return;
    }
    input.end += static_cast<std::size_t>(got);
}

bool inputWaiting(int timeoutMs) {
    if (input.ended) return false;
    return console_source::waiting(timeoutMs);
}

// A line ends at CR, LF or CR LF: a console hands Enter over as either, and a
// file written on Windows has both. The LF of a CR LF is white space to the next read.
const char* findLineEnd() {
    for (std::size_t k = input.start; k < input.end; ++k)
        if (input.bytes[k] == '\n' || input.bytes[k] == '\r') return input.bytes + k;
    return nullptr;
}

// Skips a key's escape sequence that starts at bytes[at] (the Esc) and returns
// the index after it, or at + 1 with *lone set when the Esc stands alone.
std::size_t skipEscape(std::size_t at, bool* lone) {
    if (at + 1 == input.end && inputWaiting(ESCAPE_SEQUENCE_WAIT_MS)) readMore(Wait::DoNotBlock);
    *lone = false;
    if (at + 1 >= input.end) {
        *lone = true;
        return at + 1;
    }
    char introducer = input.bytes[at + 1];
    if (introducer == 'O') return at + 3 < input.end ? at + 3 : input.end;
    if (introducer != '[') {
        *lone = true;
        return at + 1;
    }
    // A control sequence: parameter and intermediate bytes, then one final byte 0x40..0x7E.
    std::size_t k = at + 2;
    while (k < input.end && !(input.bytes[k] >= 0x40 && input.bytes[k] <= 0x7E)) ++k;
    return k < input.end ? k + 1 : input.end;
}

// The line being typed at a terminal, edited here (key mode), and what of the last
// finished line is not read yet.
constexpr std::size_t EDITED_LINE_SIZE = 256;
constexpr char BACKSPACE = 0x08;
constexpr char DELETE = 0x7F;
constexpr char END_OF_INPUT_KEY = 0x04;   // Ctrl+D

struct EditedLine {
    char bytes[EDITED_LINE_SIZE];
    std::size_t length = 0;
    std::size_t parsed = 0;             // what the reads have taken of a finished line
    bool afterCarriageReturn = false;   // a LF right after it belongs to the same Enter
};

EditedLine edited;

void echo(const char* bytes, std::size_t length) { std::fwrite(bytes, 1, length, stdout); }

// Takes back the last character: its UTF-8 continuation bytes go with it.
void eraseLastCharacter() {
    if (edited.length == 0) return;
    while (edited.length > 1 && (static_cast<unsigned char>(edited.bytes[edited.length - 1]) & 0xC0) == 0x80)
        --edited.length;
    --edited.length;
    echo("\b \b", 3);
}

enum class LineEnd { Enter, Esc, Ended };

// Reads keys into the edited line until Enter (CR, LF or CR LF), a lone Esc or the
// end of the input. Keys after the line stay in the input buffer.
LineEnd editLine() {
    edited.length = 0;
    edited.parsed = 0;
    for (;;) {
        if (input.start == input.end) {
            if (input.ended) return LineEnd::Ended;
            readMore();
            continue;
        }
        char key = input.bytes[input.start];
        bool afterCarriageReturn = edited.afterCarriageReturn;
        edited.afterCarriageReturn = false;
        if (key == ESC) {
            if (!console_source::keysAsSequences()) {
                ++input.start;
                return LineEnd::Esc;
            }
            moveLeftoverToFront();
            bool lone = false;
            input.start = skipEscape(input.start, &lone);
            if (lone) return LineEnd::Esc;
            continue;   // an arrow or function key: nothing to do at this prompt
        }
        ++input.start;
        if (key == '\n' && afterCarriageReturn) continue;
        if (key == '\r' || key == '\n') {
            edited.afterCarriageReturn = key == '\r';
            echo("\n", 1);
            return LineEnd::Enter;
        }
        if (key == BACKSPACE || key == DELETE) {
            eraseLastCharacter();
        } else if (key == END_OF_INPUT_KEY) {
            if (edited.length == 0) return LineEnd::Ended;
        } else if (static_cast<unsigned char>(key) >= 0x20 && edited.length < EDITED_LINE_SIZE) {
            edited.bytes[edited.length++] = key;
            echo(&key, 1);
        }
    }
}

// readInteger() on a terminal: the numbers of a line typed and edited here, as the
// formatted read takes them from a pipe.
ReadResult readIntegerFromKeys(int* value) {
    for (;;) {
        while (edited.parsed < edited.length && isSpace(edited.bytes[edited.parsed])) ++edited.parsed;
        if (edited.parsed < edited.length) {
            const char* start = edited.bytes + edited.parsed;
            const char* after = nullptr;
            bool number = protocol::scanDecimal(start, edited.bytes + edited.length, value, &after);
            edited.parsed = number ? static_cast<std::size_t>(after - edited.bytes) : edited.length;
            return number ? ReadResult::Number : ReadResult::NotANumber;
        }
        LineEnd end = editLine();
        if (end == LineEnd::Esc) return ReadResult::Esc;
        if (end == LineEnd::Ended && edited.length == 0) return ReadResult::Exhausted;
        if (end == LineEnd::Ended) echo("\n", 1);
    }
}

}   // namespace

ReadResult readInteger(int* value) {
    if (terminal::inputIsTerminal()) return readIntegerFromKeys(value);
    for (;;) {
        if (input.skippingLine) {
            const char* lineEnd = findLineEnd();
            input.start = lineEnd ? static_cast<std::size_t>(lineEnd - input.bytes) + 1 : input.end;
            input.skippingLine = lineEnd == nullptr;
            if (input.skippingLine) {
                if (input.ended) return ReadResult::Exhausted;
                readMore();
                continue;
            }
        }
        while (input.start < input.end && isSpace(input.bytes[input.start])) ++input.start;
        if (input.start == input.end) {
            if (input.ended) return ReadResult::Exhausted;
            readMore();
            continue;
        }
        const char* lineEnd = findLineEnd();
        bool roomLeft = input.end < INPUT_BUFFER_SIZE || input.start > 0;
        if (!lineEnd && !input.ended && roomLeft) {
            readMore();
            continue;
        }
        const char* lineStop = lineEnd ? lineEnd : input.bytes + input.end;
        std::size_t nextLine = lineEnd ? static_cast<std::size_t>(lineEnd - input.bytes) + 1 : input.end;
        if (std::memchr(input.bytes + input.start, ESC,
                        static_cast<std::size_t>(lineStop - (input.bytes + input.start)))) {
            input.start = nextLine;
            return ReadResult::Esc;
        }
        const char* after = nullptr;
        if (protocol::scanDecimal(input.bytes + input.start, lineStop, value, &after)) {
            input.start = static_cast<std::size_t>(after - input.bytes);
            return ReadResult::Number;
        }
        // A refused line counts once however long it is: what of it is not read yet is
        // thrown away as it comes.
        input.start = nextLine;
        input.skippingLine = lineEnd == nullptr && !input.ended;
        return ReadResult::NotANumber;
    }
}

bool escPressed(bool typed) { return keysTyped(typed).esc; }

TypedKeys keysTyped(bool typed) {
    if (!typed && input.start == input.end) return {};
    // Bytes left over from the count first move to the front, so that no read below
    // moves them while they are scanned.
    moveLeftoverToFront();
    if (typed && inputWaiting(0)) readMore(Wait::DoNotBlock);
    TypedKeys keys;
    bool terminalKeys = console_source::keysAsSequences();
    std::size_t k = input.start;
    while (k < input.end) {
        char byte = input.bytes[k];
        if (byte == '\n' || byte == '\r') {
            if (!(byte == '\n' && input.lineFeedEndsEnter)) keys.enter = true;
            input.lineFeedEndsEnter = byte == '\r';
            ++k;
            continue;
        }
        input.lineFeedEndsEnter = false;
        if (byte != ESC) {
            ++k;
            continue;
        }
        if (!terminalKeys) {
            keys.esc = true;
            ++k;
            continue;
        }
        bool lone = false;
        k = skipEscape(k, &lone);
        keys.esc = keys.esc || lone;
    }
    input.start = input.end = 0;
    return keys;
}

void finishLine() {
    // At a terminal the line was edited here and its Enter taken already.
    if (terminal::inputIsTerminal()) {
        input.lineFeedEndsEnter = edited.afterCarriageReturn;
        return;
    }
    while (input.start < input.end && input.bytes[input.start] != '\n' && input.bytes[input.start] != '\r' &&
           isSpace(input.bytes[input.start]))
        ++input.start;
    if (input.start < input.end && input.bytes[input.start] == '\r') {
        ++input.start;
        input.lineFeedEndsEnter = true;
    }
    if (input.start < input.end && input.bytes[input.start] == '\n') {
        ++input.start;
        input.lineFeedEndsEnter = false;
    }
}

void watchWhileReading(waiting::Watch watch, void (*onReady)(void*), void* context) {
    companion = ReadingCompanion{watch, onReady, context};
}

waiting::Waitable watchedInput() { return input.ended ? waiting::NO_WAITABLE : console_source::waitable(); }

void pause() {
    std::fputs("Press any key to continue . . . ", stdout);
    input.start = input.end = 0;
    if (!input.ended) {
        terminal::KeyMode keys;
        std::fflush(stdout);
        console_source::waitForKey();
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}   // namespace console
