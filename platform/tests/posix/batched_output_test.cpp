// Batched output on a terminal writes the line ends itself, with the terminal's
// output processing off: whatever goes through the batch must reach the terminal
// as the kernel would have shown it, every line feed as CR LF and nothing else
// changed, however the lines fall on the batch's writes. On a terminal and a pipe
// alike, stdio's lines and the coloured lines written past stdio keep their order.
#include "terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

enum class Console { Terminal, Pipe };

// Runs print() in a batch, in a child whose standard input and output are a new
// terminal (in key mode, colours on) or whose output is a pipe, and returns what
// the console received; "" with a failure when that failed.
std::string throughBatch(Console console, const std::function<void()>& print) {
    int fromChild = -1;
    pid_t child = -1;
    if (console == Console::Terminal) {
        child = forkpty(&fromChild, nullptr, nullptr, nullptr);
    } else {
        int ends[2];
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "pipe: errno " << errno;
            return "";
        }
        child = fork();
        if (child == 0) {
            dup2(ends[1], STDOUT_FILENO);
            int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDIN_FILENO);
        }
        close(ends[1]);
        fromChild = ends[0];
    }
    if (child < 0) {
        ADD_FAILURE() << "fork: errno " << errno;
        return "";
    }
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        unsetenv("NO_COLOR");
        terminal::install();
        terminal::enterKeyMode();
        terminal::beginBatchedOutput();
        print();
        terminal::endBatchedOutput();
        terminal::restore();
        _exit(0);
    }
    std::string shown;
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fromChild, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;   // EIO once the child's side of a terminal is closed
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    close(fromChild);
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

::testing::AssertionResult sameBytes(const std::string& shown, const std::string& expected) {
    if (shown == expected) return ::testing::AssertionSuccess();
    std::size_t first = 0;
    while (first < shown.size() && first < expected.size() && shown[first] == expected[first]) ++first;
    return ::testing::AssertionFailure() << "the console got " << shown.size() << " bytes, expected " << expected.size()
                                         << "; from byte " << first << " it got \"" << shown.substr(first, 60)
                                         << "\", expected \"" << expected.substr(first, 60) << "\"";
}

TEST(BatchedOutputOnTerminal, EveryLineFeedArrivesAsCrLfAndNothingElseChanges) {
    const std::string cases[] = {
        lines(3000, "User #1 (anna) sended a text \"hi\" (2 bytes)! Messages for all users sended! "),
        std::string(400000, '\n'),                                 // more CRs than a batch has room for
        std::string(400000, 'x') + "\n" + "tail without an end",   // longer than the batch
        "\r\n already a CR\n\n",
    };
    for (const std::string& printed : cases) {
        std::string shown = throughBatch(Console::Terminal,
                                         [&] { std::fwrite(printed.data(), 1, printed.size(), stdout); });
        EXPECT_TRUE(sameBytes(shown, withCarriageReturns(printed)))
            << "printed " << printed.size() << " bytes starting \"" << printed.substr(0, 40) << "\"";
    }
}

const char GREEN[] = "\033[92m";
const char MAGENTA[] = "\033[95m";
const char RESET[] = "\033[0m";

// A relayed text's console line: its words in one colour, the text in another.
void printRelayed(const std::string& words, const std::string& text) {
    const terminal::ColouredText parts[] = {
        {terminal::LIGHT_GREEN, words.data(), words.size()},
        {terminal::LIGHT_MAGENTA, text.data(), text.size()},
        {terminal::LIGHT_GREEN, "!", 1},
    };
    terminal::printLineInColours(parts, 3);
}

// The coloured lines go into the batch past stdio, which must neither hold
// printf's lines back nor let them overtake.
TEST(BatchedOutput, PrintfLinesAndColouredLinesKeepTheirOrder) {
    auto print = [] {
        terminal::setColour(terminal::LIGHT_GREEN);
        std::printf("before %d\n", 1);
        printRelayed("User #1 ", "hi");
        std::fputs("between\n", stdout);
        printRelayed("User #2 ", "ho");
        terminal::setColour(terminal::LIGHT_RED);
        std::fputs("after", stdout);
        std::putchar('\n');
    };
    struct Case {
        Console console;
        std::string expected;
    } cases[] = {
        {Console::Terminal, std::string(GREEN) + "before 1\r\n" + "User #1 " + MAGENTA + "hi" + GREEN + "!\r\n" +
                                "between\r\n" + "User #2 " + MAGENTA + "ho" + GREEN + "!\r\n" + "\033[91m" +
                                "after\r\n" + RESET},
        {Console::Pipe, "before 1\nUser #1 hi!\nbetween\nUser #2 ho!\nafter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console == Console::Terminal ? "on a terminal" : "on a pipe");
        EXPECT_TRUE(sameBytes(throughBatch(c.console, print), c.expected));
    }
}

// Lines that do not fit in what is left of the batch, and one longer than the
// whole batch, with printf's lines among them.
TEST(BatchedOutput, LinesPastTheEndOfTheBatchArriveWholeAndInOrder) {
    const std::string longText(300000, 'y');
    auto print = [&] {
        for (int k = 0; k < 6000; ++k) {
            printRelayed("User #" + std::to_string(k) + " sended ", "text " + std::to_string(k));
            if (k % 1000 == 999) std::printf("printed %d\n", k);
            if (k == 3000) printRelayed("long ", longText);
        }
    };
    std::string terminalBytes;
    std::string pipeBytes;
    for (int k = 0; k < 6000; ++k) {
        std::string words = "User #" + std::to_string(k) + " sended ";
        std::string text = "text " + std::to_string(k);
        terminalBytes += (k == 0 ? GREEN : "") + words + MAGENTA + text + GREEN + "!\r\n";
        pipeBytes += words + text + "!\n";
        if (k % 1000 == 999) {
            terminalBytes += "printed " + std::to_string(k) + "\r\n";
            pipeBytes += "printed " + std::to_string(k) + "\n";
        }
        if (k == 3000) {
            terminalBytes += "long " + std::string(MAGENTA) + longText + GREEN + "!\r\n";
            pipeBytes += "long " + longText + "!\n";
        }
    }
    EXPECT_TRUE(sameBytes(throughBatch(Console::Terminal, print), terminalBytes + RESET)) << "on a terminal";
    EXPECT_TRUE(sameBytes(throughBatch(Console::Pipe, print), pipeBytes)) << "on a pipe";
}

}   // namespace
