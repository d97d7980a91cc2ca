/*
 * Reads at most maxBytes from the start of a disk file into one malloc'ed buffer, which goes back
 * through releaseFileBytes.
 */
#include "input_file.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

bool readInputFile(const char* path, std::size_t maxBytes, FileBytes* bytes) {
    *bytes = FileBytes{};
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Pipes and character devices (CON, COM1, NUL) are no icon files.
    LARGE_INTEGER size{};
    bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    std::size_t want = regular ? std::size_t(size.QuadPart) : 0;
    // A longer file is cut to its first maxBytes bytes, and the call still succeeds.
    if (regular && std::uint64_t(size.QuadPart) > maxBytes) want = maxBytes;
    // An empty file gets one byte, so null means only a refused handle or a failed allocation.
    std::uint8_t* data = regular ? static_cast<std::uint8_t*>(std::malloc(want ? want : 1)) : nullptr;

    std::size_t got = 0;
    bool failed = !data;
    while (!failed && got < want) {
        DWORD chunk = want - got > 0x40000000 ? 0x40000000 : DWORD(want - got);
        DWORD read = 0;
        if (!ReadFile(file, data + got, chunk, &read, nullptr)) failed = true;
        // The file ended before the size reported above; the bytes read so far are kept.
        if (read == 0) break;
        got += read;
    }
    CloseHandle(file);
    if (failed) {
        std::free(data);
        return false;
    }
    bytes->data = data;
    bytes->size = got;
    return true;
}

void releaseFileBytes(FileBytes* bytes) {
    std::free(bytes->data);
    *bytes = FileBytes{};
}
