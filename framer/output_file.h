// Output files: create (or empty) a file, write a block, close. POSIX descriptors in
// posix/output_file.cpp, Windows file handles in windows/output_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// A descriptor or a handle, whichever the system has.
using OutputFile = std::intptr_t;
constexpr OutputFile NO_FILE = -1;

// Opens `path` for reading and writing, creating it or emptying an existing regular file.
// Anything else under that name (a folder, a FIFO, a device) is not touched: NO_FILE.
// Returns the file, or NO_FILE on failure.
OutputFile createOutputFile(const char* path);

// Writes all `size` bytes of `data`, resuming after short writes and interrupted calls.
// False on failure, and always for NO_FILE.
bool writeOutputFile(OutputFile file, const void* data, std::size_t size);

// Closes the file; false when the system reports a failure (for example a delayed write error).
bool closeOutputFile(OutputFile file);
