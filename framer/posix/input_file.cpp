#include "input_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool readInputFile(const char* path, std::size_t maxBytes, FileBytes* bytes) {
    *bytes = FileBytes{};
    // O_NONBLOCK: opening a FIFO that has no writer would otherwise wait for one. It changes
    // nothing for a regular file, the only kind read here.
    int file;
    do {
        file = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    if (file < 0) return false;

    struct stat status {};
    bool regular = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    std::size_t want = regular && status.st_size > 0 ? std::size_t(status.st_size) : 0;
    if (want > maxBytes) want = maxBytes;
    std::uint8_t* data = regular ? static_cast<std::uint8_t*>(std::malloc(want ? want : 1)) : nullptr;

    // A file that shrinks while it is read gives what it still holds.
    std::size_t got = 0;
    bool failed = !data;
    while (!failed && got < want) {
        ssize_t n = ::read(file, data + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(file);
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
