/*
 * Starts programs with posix_spawn and collects their output and exit codes. A ChildProcess writes
 * to a file that can be read while the child runs, whereas runTool reads a pipe and blocks until
 * the tool ends. Both go through spawn, which builds the argument and environment arrays. In
 * ChildProcess, a positive pid_ means a child that has not been reaped yet; waitForExit resets it
 * on reaping, and stop relies on that.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Variables in env replace inherited ones of the same name instead of standing beside them: with
// DISPLAY=:0 inherited and DISPLAY set to :99 in env, only DISPLAY=:99 is passed on.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (env.find(name) == env.end()) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : env) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The result points into the strings of texts, which must outlive it unchanged. The closing null
// pointer marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Takes argv by value because posix_spawn wants writable char pointers. There is no PATH search,
// so argv[0] must be a path. Returns -1 on failure.
pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            posix_spawn_file_actions_t* actions) {
    std::vector<std::string> envTexts = environmentWith(env);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(envTexts);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::stop() {
    if (pid_ > 0) {
        // A polite end first: Xvfb removes its lock file and socket only then.
        kill(pid_, SIGTERM);
        // A result of -1 can also mean that a signal ended the child, which is then already reaped
        // with pid_ at -1. The second check matters: kill with -1 would signal every process the
        // user may signal.
        if (waitForExit(std::chrono::seconds(3)) == -1 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& outputPath, const std::vector<int>& keepFds) {
    outputPath_ = outputPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Must follow the opening of standard output, so that both streams share one file and one
    // write position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    for (int fd : keepFds) {
        // dup2 onto itself clears close-on-exec in the child.
        posix_spawn_file_actions_adddup2(&actions, fd, fd);
    }
    pid_ = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid_ > 0;
}

std::string ChildProcess::output() const {
    std::ifstream file(outputPath_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        // WNOHANG returns 0 at once while the child still runs. The deadline is checked
        // afterwards, so even a zero timeout looks once.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string runTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    int* exitCode) {
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the tool; the copy made as its
    // standard output stays open.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // A window that closes between two queries makes the tool complain; only its
    // answer matters here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see the end of the
    // output.
    close(out[1]);
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while (pid > 0 && (got = read(out[0], chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (pid > 0) {
        // Reaped only after the pipe is drained: a tool with more output than the pipe holds would
        // otherwise block on writing while this waits for it.
        waitpid(pid, &status, 0);
    }
    if (exitCode != nullptr) {
        *exitCode = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return text;
}
