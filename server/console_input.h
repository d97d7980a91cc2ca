// What the operator types at the console: a number, Esc while a chat runs, and
// the key that ends the closing pause.
//
// All reading of standard input goes through one buffer here, so that bytes typed
// ahead (the line feed after the count, an Esc) are seen by whoever asks next. The
// raw reading is the backend's (console_source.h).
#pragma once

#include "waiting.h"

namespace console {

enum class ReadResult {
    Number,       // *value holds the number read
    NotANumber,   // the input did not start with a number that fits an int; its line is thrown away
    Exhausted,    // no more input can come
    Esc,          // the operator pressed Esc: the run is to end
};

// Formatted reading of one decimal integer: skips white space and empty lines,
// then reads an optional sign and digits. Blocks until a whole line is typed; a
// line ends at CR, LF or CR LF. A refused line counts once, however long it is.
// On a terminal or console (to be in key mode) the line is edited here, key by
// key: what is typed is echoed, Backspace takes back a character, Enter ends the
// line however the terminal hands it over, a lone Esc ends the reading (the keys'
// escape sequences do not), and Ctrl+D on an empty line is the end of the input.
// On a pipe or file any Esc byte in the line counts as Esc.
ReadResult readInteger(int* value);

// Looks at what was typed since the last call, without blocking. A lone Esc
// counts; on a POSIX terminal the sequences of arrow and function keys (Esc
// followed at once by '[' or 'O') do not. On a pipe or file any Esc byte counts;
// on a Windows console the Esc key. A caller whose own wait has just shown that
// nothing was typed passes typed = false: then only bytes already read are looked
// at, and no system call is made.
bool escPressed(bool typed = true);

// The keys escPressed() looks for, and Enter: a line feed, a carriage return, or
// the two together (one Enter). What escPressed() says of typed goes for both.
struct TypedKeys {
    bool esc = false;
    bool enter = false;
};
TypedKeys keysTyped(bool typed = true);

// Drops the end of the line the count was read from, when it has been typed
// already, so that the Enter that ended the count is not taken for another.
void finishLine();

// While readInteger() waits for typed input it watches `watch` as well and calls
// onReady(context) each time that is ready: the count prompt goes on answering
// the network. A null onReady stops it. On a Windows console in line mode the
// console hands over nothing before the whole line, so from the first key of a
// line to its Enter the read waits alone.
void watchWhileReading(waiting::Watch watch, void (*onReady)(void*), void* context);

// What a blocking wait should watch for typed keys, or NO_WAITABLE once the input
// has ended (it would stay ready for ever).
waiting::Waitable watchedInput();

// Prints "Press any key to continue . . . " and waits for one key (or the end of
// the input). Keys typed before the prompt do not count.
void pause();

}   // namespace console
