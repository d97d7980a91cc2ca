// Files the programs keep for their user: where they go, and writing them so that
// nothing already written is lost when the program is killed or the power fails.
// A write reaches the system at once; a sync, which costs a disk's round trip,
// is the caller's to place (once per batch of writes).
//
// Paths are UTF-8 on both systems (the Windows backend converts them to the wide
// calls), so a front end can show them as they are.
#pragma once

#include <cstddef>

namespace userfiles {

// Room for a whole path in UTF-8, the terminating zero included.
inline constexpr std::size_t PATH_SIZE = 1024;

// The separator of the paths this layer gives ('/', on Windows '\\'), and the line
// end of a text file people open ("\n", on Windows "\r\n", what Notepad and the
// console expect).
extern const char PATH_SEPARATOR;
extern const char* const LINE_END;

// True when `c` ends a folder's name in a path as the system's shells give one:
// '/', and on Windows also '\\' and a drive's ':'.
bool isPathSeparator(char c);

// The folder `name` in the user's data folder, made if it is missing (only the user
// may enter what is made): on POSIX $XDG_DATA_HOME/name, or ~/.local/share/name when
// XDG_DATA_HOME is unset, empty or not absolute (the XDG base directory rules); on
// Windows %LOCALAPPDATA%\name. The path goes into out (capacity cap, zero-terminated).
// Returns 0, or the system's error code (errno, GetLastError()) when there is no home
// to start from, the path does not fit or the folder cannot be made.
int dataFolder(const char* name, char* out, std::size_t cap);

struct AppendFile;   // each system's own

enum class CreateOutcome {
    Created,   // *file is the new, empty file
    Exists,    // there is already something of that name; it was not touched
    Failed,    // *error holds the system's error code
};

// Makes `path` as a new file, readable and writable by the user alone. Never opens,
// truncates or replaces one that is already there.
CreateOutcome createNewFile(const char* path, AppendFile** file, int* error);

// Writes all `length` bytes at the file's end: from then on they outlive the program,
// whatever ends it. Returns 0, or the system's error code (the file stays open).
int appendBytes(AppendFile* file, const char* bytes, std::size_t length);

// Waits until the system has everything written so far on its disk, so that it
// outlives a power cut too. Returns 0, or the system's error code.
int syncFile(AppendFile* file);

// Closes the file; nothing for nullptr.
void closeFile(AppendFile* file);

}   // namespace userfiles
