// Output files over POSIX descriptors: create (or empty) a file, write a block, close.
#pragma once

#include <cstddef>

constexpr int NO_FILE = -1;

// Opens `path` for reading and writing, creating it or emptying an existing regular file.
// Anything else under that name (a folder, a FIFO, a device) is not touched: NO_FILE.
// Returns the descriptor, or NO_FILE on failure.
int createOutputFile(const char* path);

// Writes all `size` bytes of `data`, resuming after short writes and interrupted calls.
// False on failure, and always for NO_FILE.
bool writeOutputFile(int file, const void* data, std::size_t size);

// Closes the file; false when the system reports a failure (for example a delayed write error).
bool closeOutputFile(int file);
