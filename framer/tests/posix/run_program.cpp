// Running the framer program (or another) for the tests, over POSIX processes and pipes.
#include "test_bmp.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace framer_test {

namespace {

// Makes a single read per call, so a descriptor that poll reported ready does not block the
// caller. End of file or a real error clears *open; an interrupted read leaves it set, and the
// caller's next poll tries again.
void readInto(int fd, std::string* text, bool* open) {
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0)
        text->append(chunk, std::size_t(n));
    else if (n == 0 || errno != EINTR)
        *open = false;
}

}  // namespace

ProgramRun runFramerIn(const std::string& folder, const std::vector<std::string>& environment, int seconds,
                       const std::vector<std::string>& arguments) {
    std::vector<std::string> command{FRAMER_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgramIn(folder, command, environment, seconds);
}

// Runs command[0] in folder with exactly the given environment and collects both output streams
// until they close or the time is up. finished is set only for a child that exited by itself; a
// timeout, a signal or a failed pipe leaves it as constructed.
ProgramRun runProgramIn(const std::string& folder, const std::vector<std::string>& command,
                        const std::vector<std::string>& environment, int seconds) {
    ProgramRun run;
    // execve wants writable, zero-terminated strings. argStorage owns them, so it has to outlive
    // argv, and the pointers are taken once it is full.
    std::vector<std::vector<char>> argStorage;
    for (const std::string& arg : command) argStorage.emplace_back(arg.begin(), arg.end()).push_back('\0');
    std::vector<char*> argv;
    for (auto& arg : argStorage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return run;
    std::vector<std::vector<char>> envStorage;
    for (const std::string& entry : environment) envStorage.emplace_back(entry.begin(), entry.end()).push_back('\0');
    std::vector<char*> envp;
    for (auto& entry : envStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // The folder changes before execve, so a relative program path is looked up there. 126
        // means the folder could not be entered, 127 that the program did not start. _exit keeps
        // the child from flushing stdio buffers copied from the parent.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has closed its write ends by now; otherwise the reads below would never see end
    // of file.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool outOpen = true, errOpen = true, killed = false;
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        pollfd fds[2] = {{outPipe[0], short(outOpen ? POLLIN : 0), 0}, {errPipe[0], short(errOpen ? POLLIN : 0), 0}};
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents) readInto(outPipe[0], &run.out, &outOpen);
        if (fds[1].revents) readInto(errPipe[0], &run.err, &errOpen);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    // waitpid stands before !killed so that a killed child is reaped as well.
    if (child > 0 && ::waitpid(child, &status, 0) == child && !killed && WIFEXITED(status)) {
        run.finished = true;
        run.exitStatus = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace framer_test
