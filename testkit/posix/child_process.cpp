/*
 * Starts a program with fork and execve and follows it until it ends. The constructor prepares
 * arguments, environment, filter and descriptors before the fork, because the child may do little
 * more than make system calls after it. A reader thread then moves output into strings guarded by
 * mutex_ and signals changed_, on which the waiting methods sleep. Exit is tracked apart from
 * output: waitExit reaps the process and remembers its status, and the signalling methods rely on
 * that memory. The destructor kills, reaps, stops the reader and only then closes descriptors.
 */
#include "child_process.h"

#include "wait_until.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern char** environ;

#if defined(__x86_64__)
// System call numbers differ between architectures, so the filter compares numbers only after
// checking this value.
#define THIS_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define THIS_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "the accept filter needs this machine's audit architecture"
#endif

namespace {

// Counts matches that do not overlap: "aa" is found twice in "aaaa". A from beyond the end of the
// text gives 0.
std::size_t countFrom(const std::string& text, std::string_view needle, std::size_t from) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle, from); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Without a '=' the whole entry is the name, so a bare "HOME" and "HOME=/tmp" compare as the same
// variable.
std::string_view variableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// A program name without a slash is looked up in PATH here, before fork().
std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    // This is the test's own PATH, not one given in ChildOptions::environment.
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        std::size_t colon = folders.find(':');
        std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    // Nothing matched: execve gets the bare name, which it takes relative to the working folder,
    // without a search of its own.
    return name;
}

// Built before fork(): the child of a threaded process may only call async-signal-safe functions.
struct Launch {
    // Owns the bytes that both pointer lists point into. It must be complete before the first
    // pointer is taken, since a growing vector moves its strings, and must not change afterwards.
    std::vector<std::string> texts;
    std::vector<char*> arguments;
    std::vector<char*> environment;
    Launch(const std::vector<std::string>& command, const ChildOptions& options) : texts(command) {
        if (!texts.empty()) texts[0] = programPath(texts[0]);
        const std::vector<std::string>& changes = options.environment;
        // Inherited entries that a change names are left out here, so a replaced variable does not
        // appear twice and a bare name is simply gone.
        if (!options.onlyGivenEnvironment) {
            for (char** entry = environ; *entry; ++entry) {
                bool changed = std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
                    return variableName(change) == variableName(*entry);
                });
                if (!changed) texts.emplace_back(*entry);
            }
        }
        for (const std::string& change : changes)
            if (change.find('=') != std::string::npos) texts.push_back(change);
        // The command's words come first in texts. With the command {"cat", "-n"}, indexes 0 and 1
        // become arguments and everything from 2 on becomes environment.
        for (std::size_t i = 0; i < texts.size(); ++i)
            (i < command.size() ? arguments : environment).push_back(texts[i].data());
        // execve finds the end of each list by its null pointer.
        arguments.push_back(nullptr);
        environment.push_back(nullptr);
    }
};

// A seccomp program that makes accept4() fail with one error code and allows everything else.
struct AcceptFilter {
    // Jump offsets count the instructions to skip. On the expected architecture the first jump
    // passes over the "allow" behind it; the second goes on to the error return for accept4 and
    // skips it for any other call.
    sock_filter code[7];
    // Points into code of this same object, so a copy would still refer to the original's
    // instructions.
    sock_fprog program;
    explicit AcceptFilter(int error)
        : code{
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_AUDIT_ARCH, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_accept4, 0, 1),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          },
          program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code} {}
};

// What the child needs, made before fork() like the launch.
struct ChildSetup {
    const Launch& launch;
    const char* folder;               // null: stay
    const sock_fprog* acceptFilter;   // null: accept() works
    const std::vector<int>& keep;     // sorted
    int input, output, errors;        // become 0, 1 and 2; errors -1: left as it is
};

// Closes the gaps between the kept numbers, which must be in ascending order. For {5, 9} it closes
// 3 to 4, then 6 to 8, then 10 and up. A duplicate is harmless: it finds no gap before it.
void closeAllBut(const std::vector<int>& keep) {
    unsigned first = 3;
    for (int fd : keep) {
        if (fd < 3) continue;
        if (static_cast<unsigned>(fd) > first) close_range(first, static_cast<unsigned>(fd) - 1, 0);
        first = static_cast<unsigned>(fd) + 1;
    }
    close_range(first, ~0U, 0);
    for (int fd : keep) fcntl(fd, F_SETFD, 0);   // they may have been made close-on-exec
}

// Ignored signals and the signal mask outlive execve: a test run from a shell job
// started with & ignores SIGINT and SIGQUIT, and the program must not inherit that.
void giveSignalsTheirDefaults() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // The system refuses a change for SIGKILL and SIGSTOP; those results are ignored.
    for (int number = 1; number < NSIG; ++number) sigaction(number, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs in the child and leaves it only through execve or _exit, which skips the exit handlers and
// buffered output copied from the test. The test can tell the failures apart: 126 for a failed
// setup step, 127 for a program that could not be run.
[[noreturn]] void execChild(const ChildSetup& setup) {
    giveSignalsTheirDefaults();
    // The copies must be made before closeAllBut, which closes the original descriptors.
    dup2(setup.input, 0);
    dup2(setup.output, 1);
    if (setup.errors >= 0) dup2(setup.errors, 2);
    closeAllBut(setup.keep);
    // Comes before execve, so a relative program path is looked up from the new folder.
    if (setup.folder && chdir(setup.folder) != 0) _exit(126);
    if (setup.acceptFilter) {
        // Without this flag the kernel refuses a filter from an unprivileged process. The filter
        // itself stays in force across execve.
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, setup.acceptFilter) != 0) _exit(126);
    }
    execve(setup.launch.arguments[0], setup.launch.arguments.data(), setup.launch.environment.data());
    _exit(127);
}

// The child side of ChildOptions::shellJob: this process leads the session, and
// the program runs in a foreground group of its own. Ends as the program ended.
[[noreturn]] void runAsShellJob(int terminal, int report, const ChildSetup& setup) {
    signal(SIGTTOU, SIG_IGN);   // the job takes the foreground from a group behind it
    pid_t job = fork();
    if (job == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first;
        // tcsetpgrp needs it.
        setpgid(0, 0);
        tcsetpgrp(terminal, getpid());
        signal(SIGTTOU, SIG_DFL);
        execChild(setup);
    }
    setpgid(job, job);
    // Tells the test the job's process id, which only this process knows from its fork.
    ssize_t written = write(report, &job, sizeof job);
    (void)written;
    int status = 0;
    // Stopped children are not asked for, so a job halted by Ctrl+Z keeps this loop waiting until
    // it is continued and ends.
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // Dies by the same signal, so that waitExit reports -2 just as for a program run directly. The
    // default action is restored first because this process ignores some signals.
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Resetting to -1 makes a second call do nothing, rather than close a number that may have been
// given out again.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}   // namespace

// Any early return leaves waited_ at -1, which started() reports as false and the other methods
// check or tolerate.
ChildProcess::ChildProcess(const std::vector<std::string>& command, ChildOptions options)
    : options_(std::move(options)) {
    // Typing to a program that has ended or closed its input must fail in type(),
    // not end the whole test program by SIGPIPE without a word. The children get
    // the default back (giveSignalsTheirDefaults).
    static const bool pipeSignalIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)pipeSignalIgnored;
    if (command.empty() || pipe2(stopReading_, O_CLOEXEC) != 0) return;
    const Launch launch(command, options_);
    AcceptFilter filter(options_.acceptError);
    std::vector<int> keep = options_.inheritedDescriptors;
    // closeAllBut depends on this order.
    std::sort(keep.begin(), keep.end());

    // The child's ends, closed here once it has them.
    int childInput = -1;
    int childOutput = -1;
    int childErrors = -1;
    switch (options_.console) {
    case Console::None:
        // input_ and output_ stay -1 here, so type() fails and the reader has no output to watch.
        childInput = childOutput = open("/dev/null", O_RDWR | O_CLOEXEC);
        break;
    case Console::Pipe: {
        int in[2];
        int out[2];
        // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of a
        // write end would hold back the end of file.
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        // The two ends of a pipe have separate status flags, so the test's own writes still block.
        if (options_.nonBlockingInput) fcntl(in[0], F_SETFL, O_NONBLOCK);
        childInput = in[0];
        input_ = in[1];
        childOutput = out[1];
        output_ = out[0];
        break;
    }
    case Console::Terminal: {
        int master = -1;
        winsize size{};
        size.ws_row = options_.terminalRows;
        size.ws_col = options_.terminalColumns;
        if (openpty(&master, &terminal_, nullptr, nullptr, &size) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        // One descriptor serves both directions, and the destructor takes care to close it once.
        input_ = output_ = master;
        childInput = childOutput = terminal_;
        break;
    }
    }
    switch (options_.errors) {
    case Errors::Inherited:
        break;
    case Errors::WithOutput:
        childErrors = childOutput;
        break;
    case Errors::Collected: {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        childErrors = err[1];
        errorOutput_ = err[0];
        break;
    }
    case Errors::Dropped:
        childErrors = open("/dev/null", O_WRONLY | O_CLOEXEC);
        break;
    }

    const ChildSetup setup{launch,
                           options_.folder.empty() ? nullptr : options_.folder.c_str(),
                           options_.acceptError != 0 ? &filter.program : nullptr,
                           keep,
                           childInput,
                           childOutput,
                           childErrors};
    int report[2] = {-1, -1};
    // Ignored for the other consoles, which have no terminal whose foreground a job could take.
    const bool shellJob = options_.shellJob && options_.console == Console::Terminal;
    if (shellJob && pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        if (options_.console == Console::Terminal) {
            // Only a session leader can acquire a controlling terminal, so this must precede the
            // ioctl.
            setsid();   // the terminal becomes the child's own, as in a terminal window
            if (!options_.terminalNotControlling) ioctl(terminal_, TIOCSCTTY, 0);
            if (shellJob) runAsShellJob(terminal_, report[1], setup);
        }
        execChild(setup);
    }
    waited_ = pid_;
    if (shellJob) {
        // With this copy closed, the read below returns 0 instead of hanging if the child ends
        // without reporting; pid_ then falls back to the process waited for.
        close(report[1]);
        if (pid_ < 0 || read(report[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = waited_;
        close(report[0]);
    }
    // The comparisons avoid closing one descriptor twice and keep terminal_ open for the mode
    // queries. The pipes' write ends must go, or the reader would never see their end.
    if (childInput != terminal_) close(childInput);
    if (childOutput != childInput) close(childOutput);
    if (childErrors >= 0 && childErrors != childOutput) close(childErrors);
    // Started last, when the descriptors it reads are settled.
    if (waited_ > 0) reader_ = std::thread([this] { readOutput(); });
}

ChildProcess::~ChildProcess() {
    if (waited_ > 0 && !exited_) {
        // For a shell job this kills the job; its parent then ends by itself and is the one
        // reaped.
        kill(pid_, SIGKILL);
        waitpid(waited_, nullptr, 0);
    }
    // Another process the child started may still hold the output: stop reading anyway.
    if (stopReading_[1] >= 0) {
        ssize_t written = write(stopReading_[1], "x", 1);
        (void)written;
    }
    // Joined before the closing below, so that the reader never polls a number already closed or
    // reused.
    if (reader_.joinable()) reader_.join();
    if (input_ != output_) closeIfOpen(input_);
    closeIfOpen(output_);
    closeIfOpen(errorOutput_);
    closeIfOpen(terminal_);
    closeIfOpen(stopReading_[0]);
    closeIfOpen(stopReading_[1]);
}

void ChildProcess::append(std::string& text, const char* bytes, std::size_t count, bool filtered) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (options_.keepOutput) {
        // With 10 bytes collected and 4 new ones, the filter is called with 10 as the start of the
        // new part.
        std::size_t before = text.size();
        text.append(bytes, count);
        if (filtered && options_.outputFilter) options_.outputFilter(text, before);
    }
    changed_.notify_all();
}

void ChildProcess::readOutput() {
    // poll skips entries with a negative descriptor, so a stream that is absent or has ended needs
    // no special case.
    pollfd watched[3] = {{output_, POLLIN, 0}, {errorOutput_, POLLIN, 0}, {stopReading_[0], POLLIN, 0}};
    char buffer[65536];
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        if (poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before the streams: once told to stop, the reader leaves output still waiting
        // unread.
        if (watched[2].revents != 0) break;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0)
                append(i == 0 ? collected_ : collectedErrors_, buffer, static_cast<std::size_t>(got), i == 0);
            else if (got == 0 || errno != EINTR)
                watched[i].fd = -1;   // the end of a pipe, or EIO once a terminal's last user is gone
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Set on every way out of the loop, so that no waiter sleeps on for output that cannot come.
    outputEnded_ = true;
    changed_.notify_all();
}

bool ChildProcess::type(std::string_view bytes) {
    while (!bytes.empty()) {
        // May take only part of the bytes, hence the loop, and blocks while a pipe is full. After
        // closeInput the descriptor is -1 and the write fails.
        ssize_t written = write(input_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void ChildProcess::closeInput() {
    // A terminal's master side also carries the output, so it must stay open.
    if (options_.console == Console::Pipe) closeIfOpen(input_);
}

bool ChildProcess::waitFor(std::string_view needle, int count, std::size_t from, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recounts from the offset on each wake-up. In "ready\nready\n", "ready" counts 2 from 0 and 1
    // from 6. With keepOutput off nothing is stored, so no match can appear.
    auto enough = [&] { return countFrom(collected_, needle, from) >= static_cast<std::size_t>(count); };
    changed_.wait_for(lock, timeout, [&] { return enough() || outputEnded_; });
    // Counted again because the wait also ends when the output does or the time is up.
    return enough();
}

std::string ChildProcess::output() const {
    // The reader may be appending at this moment, so the copy is made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return collected_;
}

std::size_t ChildProcess::outputSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return collected_.size();
}

std::string ChildProcess::errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return collectedErrors_;
}

bool ChildProcess::waitOutputEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return outputEnded_; });
}

int ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    // A reaped process cannot be waited for again, so later calls return the remembered status.
    if (exited_ || waited_ <= 0) return exited_ ? exitStatus_ : -1;
    int status = 0;
    // waitpid has no timeout of its own.
    if (!waitUntil([&] { return waitpid(waited_, &status, WNOHANG) == waited_; }, timeout)) return -1;
    exited_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return exitStatus_;
}

void ChildProcess::sendSignal(int signalNumber) {
    // kill() takes -1 as every process it may signal, and a reaped process's number may belong to
    // another; both checks prevent that.
    if (pid_ > 0 && !exited_) kill(pid_, signalNumber);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (waited_ <= 0 || exited_) return;
    sendSignal(SIGTERM);
    // Exit codes run from 0 to 255, so -1 can only mean that the grace period passed.
    if (waitExit(grace) == -1 && !exited_) {
        sendSignal(SIGKILL);
        waitExit(std::chrono::hours(1));
    }
}

unsigned ChildProcess::terminalLocalModes() const {
    termios modes{};
    // Gives 0 when there is no terminal or its modes cannot be read.
    if (terminal_ < 0 || tcgetattr(terminal_, &modes) != 0) return 0;
    return modes.c_lflag;
}

unsigned ChildProcess::terminalOutputModes() const {
    termios modes{};
    if (terminal_ < 0 || tcgetattr(terminal_, &modes) != 0) return 0;
    return modes.c_oflag;
}
