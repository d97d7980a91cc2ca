/*
 * Makes a folder under the user's local application data and writes newly created files by
 * appending. Paths are UTF-8 outside and wide characters for the system calls. createNewFile()
 * hands out the AppendFile that appendBytes() and syncFile() work on until closeFile() closes its
 * handle and frees it. Failures are reported as Windows error codes, success as 0.
 */
#include "userfiles.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace userfiles {

const char PATH_SEPARATOR = '\\';
const char* const LINE_END = "\r\n";

bool isPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

struct AppendFile {
    HANDLE handle;
};

namespace {

constexpr int WIDE_PATH_SIZE = 1024;

// UTF-8 to the wide form of the system calls; false when it does not fit or is not UTF-8.
bool toWide(const char* utf8, wchar_t* out, int cap) {
    // The length -1 converts the terminating zero too, so it counts against cap and the result is
    // terminated.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, cap);
    return length > 0;
}

bool toUtf8(const wchar_t* wide, char* out, std::size_t cap) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(cap), nullptr, nullptr);
    return length > 0;
}

}   // namespace

int dataFolder(const char* name, char* out, std::size_t cap) {
    if (cap == 0) return ERROR_BUFFER_OVERFLOW;
    out[0] = '\0';
    wchar_t folder[WIDE_PATH_SIZE] = {};
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, WIDE_PATH_SIZE);
    if (length == 0) return ERROR_PATH_NOT_FOUND;
    // When the buffer is too small the call returns the size it needs, so a length of 1024 or more
    // means the folder was not stored.
    if (length >= WIDE_PATH_SIZE) return ERROR_BUFFER_OVERFLOW;
    wchar_t wideName[WIDE_PATH_SIZE] = {};
    if (!toWide(name, wideName, WIDE_PATH_SIZE)) return ERROR_INVALID_NAME;
    // Counts the backslash and the terminator: a folder of 30 characters and a name of 4 need 30 +
    // 1 + 4 + 1 = 36 places.
    if (length + 1 + std::wcslen(wideName) + 1 > WIDE_PATH_SIZE) return ERROR_BUFFER_OVERFLOW;
    folder[length] = L'\\';
    std::wcscpy(folder + length + 1, wideName);
    if (!CreateDirectoryW(folder, nullptr)) {
        DWORD error = GetLastError();
        // An existing entry is no failure yet: it may be the folder from an earlier call, or a
        // plain file, which the attributes below tell apart.
        if (error != ERROR_ALREADY_EXISTS) return static_cast<int>(error);
    }
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    if (!toUtf8(folder, out, cap)) {
        out[0] = '\0';
        return ERROR_BUFFER_OVERFLOW;
    }
    return 0;
}

CreateOutcome createNewFile(const char* path, AppendFile** file, int* error) {
    *file = nullptr;
    *error = 0;
    wchar_t widePath[WIDE_PATH_SIZE] = {};
    if (!toWide(path, widePath, WIDE_PATH_SIZE)) {
        *error = ERROR_INVALID_NAME;
        return CreateOutcome::Failed;
    }
    // CREATE_NEW fails on an existing file instead of opening it. Others may read
    // the file while it is written (an editor, a viewer).
    HANDLE handle = CreateFileW(widePath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(GetLastError());
        return *error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS ? CreateOutcome::Exists
                                                                             : CreateOutcome::Failed;
    }
    *file = new AppendFile{handle};
    return CreateOutcome::Created;
}

int appendBytes(AppendFile* file, const char* bytes, std::size_t length) {
    while (length > 0) {
        // WriteFile takes a 32-bit count, so a longer length goes out in pieces; the loop advances
        // by what was really written.
        DWORD piece = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file->handle, bytes, piece, &written, nullptr)) return static_cast<int>(GetLastError());
        bytes += written;
        length -= written;
    }
    return 0;
}

int syncFile(AppendFile* file) {
    if (!FlushFileBuffers(file->handle)) return static_cast<int>(GetLastError());
    return 0;
}

void closeFile(AppendFile* file) {
    if (file == nullptr) return;
    CloseHandle(file->handle);
    delete file;
}

}   // namespace userfiles
