#include "console_input.h"

#include "chat_protocol.h"
#include "console_source.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>

namespace console {
namespace {

using source::Wait;

constexpr char ESC = 0x1B;
// How long a terminal may take to deliver the rest of a key's escape sequence.
constexpr int ESCAPE_SEQUENCE_WAIT_MS = 30;
constexpr std::size_t INPUT_BUFFER_SIZE = 4096;

struct InputBuffer {
    char bytes[INPUT_BUFFER_SIZE];
    std::size_t start = 0;   // first byte not yet used
    std::size_t end = 0;     // one past the last byte read
    bool ended = false;      // end of input or a read error: nothing more will come
    bool skippingLine = false;   // the rest of a refused line longer than the buffer is still coming
};

InputBuffer input;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes not yet used move to the start of the buffer, making room at its end.
void moveLeftoverToFront() {
    if (input.start == 0) return;
    std::memmove(input.bytes, input.bytes + input.start, input.end - input.start);
    input.end -= input.start;
    input.start = 0;
}

// One read into the free end of the buffer. Output is flushed first so that the
// prompt is on the screen while the operator types.
void readMore(Wait wait = Wait::Block) {
    std::fflush(stdout);
    if (input.start == input.end) input.start = input.end = 0;
    if (input.end == INPUT_BUFFER_SIZE) moveLeftoverToFront();
    if (input.end == INPUT_BUFFER_SIZE) return;   // a line longer than the buffer: parse what is there
    long got = source::read(input.bytes + input.end, INPUT_BUFFER_SIZE - input.end, wait);
    if (got < 0) return;
    if (got == 0) {
        input.ended = true;
        return;
    }
    input.end += static_cast<std::size_t>(got);
}

bool inputWaiting(int timeoutMs) {
    if (input.ended) return false;
    return source::waiting(timeoutMs);
}

const char* findLineFeed() {
    const void* found = std::memchr(input.bytes + input.start, '\n', input.end - input.start);
    return static_cast<const char*>(found);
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

}  // namespace

ReadResult readInteger(int* value) {
    for (;;) {
        if (input.skippingLine) {
            const char* lineFeed = findLineFeed();
            input.start = lineFeed ? static_cast<std::size_t>(lineFeed - input.bytes) + 1 : input.end;
            input.skippingLine = lineFeed == nullptr;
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
        const char* lineFeed = findLineFeed();
        bool roomLeft = input.end < INPUT_BUFFER_SIZE || input.start > 0;
        if (!lineFeed && !input.ended && roomLeft) {
            readMore();
            continue;
        }
        const char* lineEnd = lineFeed ? lineFeed : input.bytes + input.end;
        const char* after = nullptr;
        if (protocol::scanDecimal(input.bytes + input.start, lineEnd, value, &after)) {
            input.start = static_cast<std::size_t>(after - input.bytes);
            return ReadResult::Number;
        }
        // A refused line counts once however long it is: what of it is not read yet is
        // thrown away as it comes.
        input.start = lineFeed ? static_cast<std::size_t>(lineFeed - input.bytes) + 1 : input.end;
        input.skippingLine = lineFeed == nullptr && !input.ended;
        return ReadResult::NotANumber;
    }
}

bool escPressed(bool typed) {
    if (!typed && input.start == input.end) return false;
    // Bytes left over from the count first move to the front, so that no read below
    // moves them while they are scanned.
    moveLeftoverToFront();
    if (typed && inputWaiting(0)) readMore(Wait::DoNotBlock);
    bool pressed = false;
    bool terminalKeys = source::keysAsSequences();
    std::size_t k = input.start;
    while (k < input.end) {
        if (input.bytes[k] != ESC) {
            ++k;
            continue;
        }
        if (!terminalKeys) {
            pressed = true;
            ++k;
            continue;
        }
        bool lone = false;
        k = skipEscape(k, &lone);
        pressed = pressed || lone;
    }
    input.start = input.end = 0;
    return pressed;
}

waiting::Waitable watchedInput() { return input.ended ? waiting::NO_WAITABLE : source::waitable(); }

void pause() {
    std::fputs("Press any key to continue . . . ", stdout);
    input.start = input.end = 0;
    if (!input.ended) {
        terminal::KeyMode keys;
        std::fflush(stdout);
        source::waitForKey();
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace console
