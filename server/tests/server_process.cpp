/*
 * Forks and execs the program under test, then lets a test type to it, wait for text and watch the
 * process. The constructor prepares arguments, environment and an optional seccomp filter before
 * the fork, connects a pseudo-terminal or two pipes, and starts a thread that runs readOutput().
 * That thread appends what it reads to collected_ under mutex_ and signals changed_, on which
 * waitFor() sleeps. Process state is polled instead, through waitpid() and /proc. Signals and
 * /proc lookups go to pid_, waiting to child_; the two differ only for a shell job.
 */
#include "server_process.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

#if defined(__x86_64__)
#define THIS_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define THIS_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "the accept filter needs this machine's audit architecture"
#endif

namespace {

// Counts matches that do not overlap: "aa" in "aaaa" is found at 0 and 2, so 2. The needle must
// not be empty, since the search advances by its length.
std::size_t countFrom(const std::string& text, std::string_view needle, std::size_t from) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle, from); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The Windows build's Server.exe runs under its emulator (SERVER_LAUNCHER), which
// takes the program as its first argument; the Linux Server runs itself.
constexpr bool LAUNCHED = SERVER_LAUNCHER[0] != '\0';
const char* const PROGRAM = LAUNCHED ? SERVER_LAUNCHER : SERVER_BINARY;

// Removes "\x1b[?25l" and "\x1b[?25h" from text[from..], also one that an
// earlier read cut in half (it is looked for a few bytes before from).
void dropCursorSequences(std::string& text, std::size_t from) {
    for (std::string_view sequence : {std::string_view("\x1b[?25l"), std::string_view("\x1b[?25h")}) {
        // Both sequences are 6 bytes long, so with from = 100 the search starts at 94 and finds
        // one whose first bytes came with the previous read.
        std::size_t start = from > sequence.size() ? from - sequence.size() : 0;
        // The search resumes at the same position, because erasing moves the following text there.
        for (std::size_t at = text.find(sequence, start); at != std::string::npos; at = text.find(sequence, at))
            text.erase(at, sequence.size());
    }
}

// Without a '=' find() gives npos and the whole entry is the name, so a bare "NAME" matches
// "NAME=value".
std::string_view variableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Built before fork(): the child of a threaded process may only call async-signal-safe functions.
struct ServerLaunch {
    // Owns the characters that the two pointer lists below point into, so it must stay unchanged
    // and alive until execve().
    std::vector<std::string> texts;
    std::vector<char*> environment;
    std::vector<char*> arguments;
    ServerLaunch(std::vector<std::string> argumentTexts, std::vector<std::string> changes) : texts(std::move(argumentTexts)) {
        bool localeGiven = false;
        // A bare "LC_ALL" counts as given too, so a test can run the server with no LC_ALL at all.
        for (const std::string& change : changes) localeGiven = localeGiven || variableName(change) == "LC_ALL";
        if (!localeGiven) changes.emplace_back("LC_ALL=C.UTF-8");   // the console shows the participants' bytes as UTF-8
        std::size_t argumentCount = texts.size();
        for (char** entry = environ; *entry; ++entry) {
            bool changed = false;
            // An inherited variable named in changes is left out here, whether it is to be
            // replaced or removed; the next loop adds only the entries that have a value.
            for (const std::string& change : changes) changed = changed || variableName(change) == variableName(*entry);
            if (!changed) texts.emplace_back(*entry);
        }
        for (const std::string& change : changes)
            if (change.find('=') != std::string::npos) texts.push_back(change);
        arguments.push_back(const_cast<char*>(PROGRAM));
        if (LAUNCHED) arguments.push_back(const_cast<char*>(SERVER_BINARY));
        // Pointers are taken only now that texts is complete: an earlier push_back could move the
        // strings and leave them dangling. The first argumentCount texts are arguments, the rest
        // environment.
        for (std::size_t i = 0; i < texts.size(); ++i) (i < argumentCount ? arguments : environment).push_back(texts[i].data());
        arguments.push_back(nullptr);
        environment.push_back(nullptr);
    }
};

// A seccomp program that makes accept4() fail with one error code and allows everything else.
struct AcceptFilter {
    // Jump offsets count the instructions to skip. A matching architecture skips the first "allow"
    // and loads the call number; accept4 then falls through to the error return, and another
    // number skips it to the last "allow". Inserting an instruction means adjusting these offsets.
    sock_filter code[7];
    // Points into code of this same object, which therefore has to exist, unmoved, when the child
    // installs the filter.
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

// What the child needs to start the server, made before fork() like the launch.
struct ChildSetup {
    const ServerLaunch& launch;
    const sock_fprog* acceptFilter;   // null: accept() works
};

// Expects descriptors 0 and 1 to be in place already, as everything from 3 up is closed first.
// Exit code 126 means the filter could not be installed, 127 that the program could not be
// started.
[[noreturn]] void execServer(const ChildSetup& setup) {
    close_range(3, ~0U, 0);
    if (setup.acceptFilter) {
        // The kernel lets an unprivileged process install a filter only with this flag set. The
        // filter then stays in force across execve().
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, setup.acceptFilter) != 0) _exit(126);
    }
    execve(PROGRAM, setup.launch.arguments.data(), setup.launch.environment.data());
    _exit(127);
}

// The child side of LaunchOptions::shellJob: this process leads the session, and
// the server runs in a foreground group of its own. Ends as the server ended.
[[noreturn]] void runAsShellJob(int terminal, int report, const ChildSetup& setup) {
    signal(SIGTTOU, SIG_IGN);   // the job takes the foreground from a group behind it
    pid_t job = fork();
    if (job == 0) {
        // Parent and child both call setpgid(), so the group exists whichever of them runs first.
        setpgid(0, 0);
        tcsetpgrp(terminal, getpid());
        // An ignored signal stays ignored across execve(), so the default is restored before the
        // server starts.
        signal(SIGTTOU, SIG_DFL);
        dup2(terminal, 0);
        dup2(terminal, 1);
        execServer(setup);
    }
    setpgid(job, job);
    // Tells the test process the server's pid, which it cannot learn from its own fork().
    ssize_t written = write(report, &job, sizeof job);
    (void)written;
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // Dies of the same signal as the server, so that waitExit() sees a signal death here as it
    // would without the process in between.
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

ServerProcess::ServerProcess(Console console, std::vector<std::string> arguments,
                             const std::vector<std::string>& environment, LaunchOptions options)
    : console_(console) {
    const ServerLaunch launch(std::move(arguments), environment);
    AcceptFilter filter(options.acceptError);
    const ChildSetup setup{launch, options.acceptError != 0 ? &filter.program : nullptr};
    if (console == Console::Terminal) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        int report[2] = {-1, -1};
        if (options.shellJob && pipe2(report, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only a session leader can take a controlling terminal, so setsid() has to come
            // before TIOCSCTTY.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            if (options.shellJob) runAsShellJob(slave, report[1], setup);
            // Standard error is not redirected, so what the server writes there does not reach
            // collected_.
            dup2(slave, 0);
            dup2(slave, 1);
            execServer(setup);
        }
        child_ = pid_;
        if (options.shellJob) {
            // With its own write end closed, the read returns 0 if the child ends without
            // reporting, instead of blocking; pid_ then falls back to child_.
            close(report[1]);
            if (read(report[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = child_;
            close(report[0]);
        }
        input_ = output_ = master;
        // While this side is open, the master reports no end of output when the server exits, so
        // waitFor() on a terminal is not cut short by an exit.
        terminal_ = slave;
    } else {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        // The mode belongs to the pipe's read end, which the server inherits as descriptor 0; the
        // write end used by type() still blocks.
        if (options.nonBlockingInput) fcntl(in[0], F_SETFL, O_NONBLOCK);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execServer(setup);
        }
        child_ = pid_;
        close(in[0]);
        // Were this copy of the write end kept, the reader would never see the end of the output
        // after the server's exit.
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    reader_ = std::thread([this] { readOutput(); });
}

ServerProcess::~ServerProcess() {
    // Once waitExit() has reaped the child, its pid may belong to another process, so nothing is
    // killed then. For a shell job, killing the server makes its parent end too, which completes
    // the waitpid().
    if (child_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (input_ >= 0 && input_ != output_) close(input_);
    if (terminal_ >= 0) close(terminal_);   // the master then reads EIO and the reader ends
    if (reader_.joinable()) reader_.join();
    // Closed only after the join, as the reader thread uses this descriptor until it ends.
    if (output_ >= 0) close(output_);
}

void ServerProcess::readOutput() {
    char buffer[65536];
    for (;;) {
        // Blocks without holding mutex_, so tests can look at the output while the server is
        // silent.
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (got <= 0) {
            outputEnded_ = true;
            changed_.notify_all();
            return;
        }
        std::size_t before = collected_.size();
        for (ssize_t k = 0; k < got; ++k) {
            // The terminal turns "\n" into "\r\n", and so does a Windows program
            // writing into a pipe; tests compare "\n" in both kinds.
            if ((console_ == Console::Terminal || SERVER_IS_WINDOWS) && buffer[k] == '\r') continue;
            collected_.push_back(buffer[k]);
        }
        // wine's console hides the cursor around every write it draws.
        if (SERVER_IS_WINDOWS && console_ == Console::Terminal) dropCursorSequences(collected_, before);
        changed_.notify_all();
    }
}

void ServerProcess::type(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(input_, bytes.data(), bytes.size());
        // Gives up silently on an error; a partial write continues with the remaining bytes.
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ServerProcess::closeInput() {
    if (console_ == Console::Pipe && input_ >= 0) {
        close(input_);
        // Keeps a second call and the destructor from closing the descriptor again.
        input_ = -1;
    }
}

::testing::AssertionResult ServerProcess::waitFor(std::string_view needle, int count, std::size_t from,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The end of the output also ends the wait, since nothing more can arrive; the count is
    // therefore checked again below to tell success from that.
    bool found = changed_.wait_for(lock, timeout, [&] {
        return countFrom(collected_, needle, from) >= static_cast<std::size_t>(count) || outputEnded_;
    });
    if (found && countFrom(collected_, needle, from) >= static_cast<std::size_t>(count))
        return ::testing::AssertionSuccess();
    // from must not lie beyond the collected text, or substr() throws.
    return ::testing::AssertionFailure() << "expected " << count << " x \"" << needle
                                         << "\" on the console; it shows:\n" << collected_.substr(from);
}

std::string ServerProcess::output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return collected_;
}

std::size_t ServerProcess::outputSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return collected_.size();
}

int ServerProcess::waitExit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the remembered status.
    if (exited_) return exitStatus_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child_, &status, WNOHANG);
        if (done == child_) {
            exited_ = true;
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            return exitStatus_;
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(10ms);   // waitpid has no timeout of its own
    }
}

void ServerProcess::sendSignal(int signalNumber) {
    // The check on pid_ matters: kill() with -1 would signal every process it may reach.
    if (pid_ > 0 && !exited_) kill(pid_, signalNumber);
}

::testing::AssertionResult ServerProcess::waitStopped(bool stopped, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string state;
    for (;;) {
        // The state is the field after the command's closing parenthesis in /proc/PID/stat.
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command may itself contain spaces and parentheses, hence the last one: in "12 (a) b)
        // T 1" it is at 8 and the state at 10. An unreadable file gives "?", which counts as not
        // stopped.
        std::size_t close = line.rfind(')');
        state = close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2, 1) : "?";
        if ((state == "T") == stopped) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(10ms);   // a stop has no event to wait on here
    }
    return ::testing::AssertionFailure() << "expected the server " << (stopped ? "stopped" : "running")
                                         << "; its state is " << state;
}

unsigned ServerProcess::terminalLocalModes() const {
    termios modes{};
    // 0 stands for "no terminal" as well as for a failed query.
    if (terminal_ < 0 || tcgetattr(terminal_, &modes) != 0) return 0;
    return static_cast<unsigned>(modes.c_lflag);
}

std::chrono::nanoseconds ServerProcess::processorTime() const {
    std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (!directory) return std::chrono::nanoseconds(-1);
    long long total = 0;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        std::FILE* stat = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        // A thread may end between the listing and the open; it is then left out of the sum.
        if (!stat) continue;
        long long onCpu = 0;
        // The first field of schedstat is the time spent on the processor, in nanoseconds.
        if (std::fscanf(stat, "%lld", &onCpu) == 1) total += onCpu;
        std::fclose(stat);
    }
    closedir(directory);
    return std::chrono::nanoseconds(total);
}

int ServerProcess::openDescriptors() const {
    std::string path = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* directory = opendir(path.c_str());
    if (!directory) return -1;
    int count = 0;
    while (dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    closedir(directory);
    return count;
}

bool ServerProcess::limitDescriptors(int count) {
    // Sets the soft and the hard limit alike, so an unprivileged server cannot raise it again.
    // Descriptors already open stay open.
    rlimit limit{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
    return prlimit(pid_, RLIMIT_NOFILE, &limit, nullptr) == 0;
}
