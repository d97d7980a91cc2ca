#include "userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace userfiles {

const char PATH_SEPARATOR = '/';
const char* const LINE_END = "\n";

bool isPathSeparator(char c) { return c == '/'; }

struct AppendFile {
    int descriptor;
};

namespace {

// Appends `piece` to the path in out; false when it does not fit.
bool appendPiece(char* out, std::size_t cap, const char* piece) {
    std::size_t used = std::strlen(out);
    std::size_t length = std::strlen(piece);
    if (used + length + 1 > cap) return false;
    std::memcpy(out + used, piece, length + 1);
    return true;
}

// mkdir -p: every missing folder of `path` is made with mode 0700, as the XDG base
// directory rules ask of a data folder the program creates.
int makeFolders(char* path) {
    for (char* slash = path + 1;; ++slash) {
        bool end = *slash == '\0';
        if (!end && *slash != '/') continue;
        *slash = '\0';
        int result = mkdir(path, 0700);
        int error = errno;
        *slash = end ? '\0' : '/';
        if (result != 0 && error != EEXIST) return error;
        if (end) break;
    }
    struct stat status {};
    if (stat(path, &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}   // namespace

int dataFolder(const char* name, char* out, std::size_t cap) {
    if (cap == 0) return ENAMETOOLONG;
    out[0] = '\0';
    const char* base = std::getenv("XDG_DATA_HOME");
    bool fits = false;
    if (base != nullptr && base[0] == '/') {
        fits = appendPiece(out, cap, base);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return ENOENT;
        fits = appendPiece(out, cap, home) && appendPiece(out, cap, "/.local/share");
    }
    fits = fits && appendPiece(out, cap, "/") && appendPiece(out, cap, name);
    if (!fits) {
        out[0] = '\0';
        return ENAMETOOLONG;
    }
    int error = makeFolders(out);
    if (error != 0) out[0] = '\0';
    return error;
}

CreateOutcome createNewFile(const char* path, AppendFile** file, int* error) {
    *file = nullptr;
    *error = 0;
    int descriptor;
    do {
        descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        *error = errno;
        return *error == EEXIST ? CreateOutcome::Exists : CreateOutcome::Failed;
    }
    *file = new AppendFile{descriptor};
    return CreateOutcome::Created;
}

int appendBytes(AppendFile* file, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(file->descriptor, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int syncFile(AppendFile* file) {
    // The data, not the times: enough for the lines to survive a power cut. A file
    // system that cannot sync (EINVAL) keeps what it keeps.
    if (fdatasync(file->descriptor) != 0 && errno != EINVAL) return errno;
    return 0;
}

void closeFile(AppendFile* file) {
    if (file == nullptr) return;
    close(file->descriptor);
    delete file;
}

}   // namespace userfiles
