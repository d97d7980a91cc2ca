#include "console_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace console_source {
namespace {

void waitForInput() {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

}   // namespace

// Standard input may have been left in non-blocking mode by whoever started us (it
// is shared with them): EAGAIN then means "nothing typed yet", never the end.
long read(char* into, std::size_t room, Wait wait) {
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, into, room);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
        if (wait == Wait::DoNotBlock) return -1;
        waitForInput();
    }
}

bool waiting(int timeoutMs) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1;
}

bool keysAsSequences() { return isatty(STDIN_FILENO) == 1; }

waiting::Waitable waitable() { return STDIN_FILENO; }

void waitForKey() {
    char key;
    read(&key, 1, Wait::Block);
}

}   // namespace console_source
