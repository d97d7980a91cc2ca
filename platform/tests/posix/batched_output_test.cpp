// Batched output on a terminal writes the line ends itself, with the terminal's
// output processing off: whatever goes through the batch must reach the terminal
// as the kernel would have shown it, every line feed as CR LF and nothing else
// changed, however the lines fall on the batch's writes.
#include "terminal.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Runs the batch in a child whose standard input and output are a new terminal,
// and returns what the terminal received; "" with a failure when that failed.
std::string throughBatchOnTerminal(const std::string& printed) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: errno " << errno;
        return "";
    }
    if (child == 0) {
        terminal::install();
        terminal::enterKeyMode();
        terminal::beginBatchedOutput();
        std::fwrite(printed.data(), 1, printed.size(), stdout);
        terminal::endBatchedOutput();
        terminal::restore();
        _exit(0);
    }
    std::string shown;
    char chunk[4096];
    for (;;) {
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;   // EIO once the child's side is closed
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status: " << status;
    return shown;
}

std::string withCarriageReturns(const std::string& text) {
    std::string expanded;
    for (char byte : text) {
        if (byte == '\n') expanded += '\r';
        expanded += byte;
    }
    return expanded;
}

std::string lines(int count, const std::string& line) {
    std::string text;
    for (int k = 0; k < count; ++k) text += line + std::to_string(k) + "\n";
    return text;
}

TEST(BatchedOutputOnTerminal, EveryLineFeedArrivesAsCrLfAndNothingElseChanges) {
    const std::string cases[] = {
        lines(3000, "User #1 (anna) sended a text \"hi\" (2 bytes)! Messages for all users sended! "),
        std::string(40000, '\n'),                             // more CRs than a batch has room for
        std::string(100000, 'x') + "\n" + "tail without an end",   // longer than the batch
        "\r\n already a CR\n\n",
    };
    for (const std::string& printed : cases) {
        std::string shown = throughBatchOnTerminal(printed);
        EXPECT_TRUE(shown == withCarriageReturns(printed))
            << "printed " << printed.size() << " bytes starting \"" << printed.substr(0, 40) << "\"; the terminal got "
            << shown.size() << " bytes, expected " << withCarriageReturns(printed).size() << ", starting \""
            << shown.substr(0, 40) << "\"";
    }
}

}  // namespace
