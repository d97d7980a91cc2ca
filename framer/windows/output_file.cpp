#include "output_file.h"

#include <windows.h>

namespace {

HANDLE handleOf(OutputFile file) { return reinterpret_cast<HANDLE>(file); }

}   // namespace

OutputFile createOutputFile(const char* path) {
    // Only a regular file is replaced: a folder under the frame's name cannot be opened
    // as a file anyway, and a device or pipe name is closed again before anything is written.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NO_FILE;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return NO_FILE;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return NO_FILE;
    }
    return reinterpret_cast<OutputFile>(file);
}

bool writeOutputFile(OutputFile file, const void* data, std::size_t size) {
    if (file == NO_FILE) return false;
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(file), next, chunk, &written, nullptr) || written == 0) return false;
        next += written;
        size -= written;
    }
    return true;
}

bool closeOutputFile(OutputFile file) {
    if (file == NO_FILE) return false;
    return CloseHandle(handleOf(file)) != 0;
}
