// What the operator types at the server's console: the participant count, Esc
// while the chat runs, and the key that ends the closing pause.
//
// All reading of standard input goes through one buffer here, so that bytes typed
// ahead (the line feed after the count, an Esc) are seen by whoever asks next.
#pragma once

namespace console {

enum class ReadResult {
    Number,      // *value holds the number read
    NotANumber,  // the input did not start with a number that fits an int; its line is thrown away
    Exhausted,   // no more input can come
};

// Formatted reading of one decimal integer: skips white space and empty lines,
// then reads an optional sign and digits. Blocks until a whole line is typed.
ReadResult readInteger(int* value);

// Looks at what was typed since the last call, without blocking. A lone Esc
// counts; on a terminal the sequences of arrow and function keys (Esc followed at
// once by '[' or 'O') do not. On a pipe or file any Esc byte counts. A caller
// whose own wait has just shown that nothing was typed passes typed = false: then
// only bytes already read are looked at, and no system call is made.
bool escPressed(bool typed = true);

// The descriptor a blocking wait should watch for typed keys, or -1 once the
// input has ended (it would stay readable for ever).
int watchedInput();

// Prints "Press any key to continue . . . " and waits for one key (one byte, or
// the end of the input). Keys typed before the prompt do not count.
void pause();

}  // namespace console
