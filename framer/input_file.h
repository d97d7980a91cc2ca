// Input files read whole into memory (posix/ and windows/ input_file.cpp). Only regular
// files are read: a FIFO, a device or a folder under an icon's name is refused at once,
// never waited on.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileBytes {
    std::uint8_t* data = nullptr;   // `size` bytes, owned; release with releaseFileBytes
    std::size_t size = 0;
};

// Reads at most `maxBytes` bytes from the start of the regular file `path` into *bytes
// (whatever lies beyond that is left unread). False, with *bytes empty, when the file
// cannot be opened, is not a regular file, cannot be read or memory runs out.
bool readInputFile(const char* path, std::size_t maxBytes, FileBytes* bytes);

void releaseFileBytes(FileBytes* bytes);
