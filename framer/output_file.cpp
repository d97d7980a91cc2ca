/*
 * Wraps the POSIX open, write and close calls; a failed open yields NO_FILE, which the other two
 * functions answer with false.
 */
#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int createOutputFile(const char* path) {
    int file;
    do {
        // O_CLOEXEC keeps the descriptor from passing to a program started with exec.
        file = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (file < 0 && errno == EINTR);
    return file < 0 ? NO_FILE : file;
}

bool writeOutputFile(int file, const void* data, std::size_t size) {
    if (file == NO_FILE) return false;
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(file, next, size);
        if (written < 0 && errno == EINTR) continue;
        // Zero bytes written also ends the loop, which might otherwise never finish.
        if (written <= 0) return false;
        next += written;
        size -= std::size_t(written);
    }
    return true;
}

bool closeOutputFile(int file) {
    if (file == NO_FILE) return false;
    // No retry on EINTR: Linux releases the descriptor even then.
    return ::close(file) == 0;
}
