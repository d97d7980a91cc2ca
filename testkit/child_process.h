// A program run as a child process by a test or a benchmark: started without a
// shell, its console on pipes, on a pseudo-terminal or on nothing, everything it
// prints read at once by a thread of its own (so that printing never blocks it),
// and killed and waited for when the object goes. POSIX only; a Windows test runs
// a program to its end with runProgram (program_run.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum class Console {
    None,       // standard input and output on /dev/null
    Pipe,       // standard input and output are pipes
    Terminal,   // both are one pseudo-terminal, the child's controlling terminal
};

// Where the child's standard error goes.
enum class Errors {
    Inherited,    // the test's own
    WithOutput,   // where standard output goes
    Collected,    // a pipe of its own, read apart (ChildProcess::errors)
    Dropped,      // /dev/null
};

struct ChildOptions {
    Console console = Console::Pipe;
    Errors errors = Errors::Inherited;
    // Each "NAME=value" replaces or adds that variable, a bare "NAME" removes it.
    std::vector<std::string> environment{};
    bool onlyGivenEnvironment = false;   // nothing of the test's own environment
    std::string folder{};                // the working folder; empty: the test's
    // Descriptors of the test that the child keeps under the same numbers; every
    // other one above standard error is closed.
    std::vector<int> inheritedDescriptors{};
    // Pipe: standard input in O_NONBLOCK mode, as a careless parent may leave it.
    bool nonBlockingInput = false;
    // Terminal: its size; 0 x 0 when not given, as a terminal nobody has sized.
    unsigned short terminalRows = 0;
    unsigned short terminalColumns = 0;
    // Terminal: the child runs as a shell runs a job, in a process group of its own
    // in the terminal's foreground, under a parent in the same session, so that
    // Ctrl+Z really stops it (the kernel drops the stop for an orphaned group).
    bool shellJob = false;
    // Terminal: the child leads a session without a controlling terminal and has the
    // terminal only as its standard streams, as under setsid(1) or a supervisor that
    // opens a terminal for it; job control does not apply to it there.
    bool terminalNotControlling = false;
    // Every accept() of the child fails with this error code (0: none), through a
    // seccomp filter: a lasting accept error that no test could cause otherwise.
    int acceptError = 0;
    // false: what the child prints is read and dropped (a benchmark's long run).
    bool keepOutput = true;
    // Rewrites newly read output in place: text[from..] is new (earlier bytes may be
    // looked at, e.g. for a sequence that a read cut in half). Runs under the lock.
    std::function<void(std::string& text, std::size_t from)> outputFilter{};
};

class ChildProcess {
public:
    // command[0] is the program: a path, or a name looked up in PATH.
    explicit ChildProcess(const std::vector<std::string>& command, ChildOptions options = {});
    ~ChildProcess();   // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return waited_ > 0; }
    // The program's process (for a shell job the job, not its parent).
    pid_t pid() const { return pid_; }

    // What the operator types; false when not all of it could be written.
    bool type(std::string_view bytes);
    // The end of the console input (a pipe only).
    void closeInput();

    // Waits until the output holds needle at least count times after from (an
    // offset into output()), or it has ended. Line ends are as the child wrote them
    // unless the filter changes them.
    bool waitFor(std::string_view needle, int count = 1, std::size_t from = 0,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));
    std::string output() const;
    std::size_t outputSize() const;
    std::string errors() const;   // Errors::Collected
    // Waits until the child's output and errors have reached their end: every
    // process that held them has closed them. False on time-out.
    bool waitOutputEnd(std::chrono::milliseconds timeout);

    // Waits for the exit; the exit code, or -1 (timeout) or -2 (killed by a signal).
    int waitExit(std::chrono::milliseconds timeout);
    void sendSignal(int signalNumber);
    // SIGTERM, and SIGKILL once `grace` has passed; waits for the end either way.
    void stop(std::chrono::milliseconds grace);

    // The terminal's current local and output modes (Terminal only), e.g. to see
    // ICANON or OPOST restored.
    unsigned terminalLocalModes() const;
    unsigned terminalOutputModes() const;

private:
    void readOutput();
    void append(std::string& text, const char* bytes, std::size_t count, bool filtered);

    ChildOptions options_;
    pid_t pid_ = -1;                  // the program
    pid_t waited_ = -1;               // the process waited for: the program, or its parent for a shell job
    int input_ = -1;                  // the pipe's write end, or the terminal's master side
    int output_ = -1;                 // the pipe's read end, or the master side again
    int errorOutput_ = -1;            // Errors::Collected: the read end of standard error's pipe
    int terminal_ = -1;               // the terminal's slave side, kept open to look at its modes
    int stopReading_[2] = {-1, -1};   // a byte here ends the reader at once
    int exitStatus_ = -1;
    bool exited_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string collected_;
    std::string collectedErrors_;
    bool outputEnded_ = false;
    std::thread reader_;
};
