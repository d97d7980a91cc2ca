#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegular(int file) {
    struct stat status {};
    return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
}

}   // namespace

OutputFile createOutputFile(const char* path) {
    // Only a regular file is replaced. A FIFO under the frame's name would take the frame
    // away unseen, or hang the run once the frame outgrows the pipe; a device must not be
    // opened at all. Checked before opening, and on the open file against a swap between.
    struct stat status {};
    if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return NO_FILE;
    int file;
    do {
        file = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (file < 0 && errno == EINTR);
    if (file < 0) return NO_FILE;
    if (!isRegular(file)) {
        ::close(file);
        return NO_FILE;
    }
    return file;
}

bool writeOutputFile(OutputFile file, const void* data, std::size_t size) {
    if (file == NO_FILE) return false;
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(int(file), next, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        size -= std::size_t(written);
    }
    return true;
}

bool closeOutputFile(OutputFile file) {
    if (file == NO_FILE) return false;
    // No retry on EINTR: Linux releases the descriptor even then.
    return ::close(int(file)) == 0;
}
