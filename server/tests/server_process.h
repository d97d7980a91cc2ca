// Runs the real Server binary for a test, with its console on pipes or on a
// pseudo-terminal, and collects everything it prints.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

inline constexpr auto DEADLINE = 15s;   // how long a test waits for anything

// The server under test is the Windows build's Server.exe, run under wine: what
// only POSIX has (signals, descriptor limits) is not tested on it, and its error
// codes are Winsock's.
inline constexpr bool SERVER_IS_WINDOWS = SERVER_LAUNCHER[0] != '\0';
inline constexpr int ADDRESS_IN_USE = SERVER_IS_WINDOWS ? 10048 : EADDRINUSE;

#define SKIP_ON_WINDOWS_SERVER(why) \
    if (SERVER_IS_WINDOWS) GTEST_SKIP() << "Server.exe: " << why

// How the server's surroundings differ from a plain start.
struct LaunchOptions {
    bool nonBlockingInput = false;   // standard input in O_NONBLOCK mode, as a careless parent may leave it
    // Terminal only: the server runs as a shell runs a job, in a process group of its
    // own in the terminal's foreground, under a parent in the same session, so that
    // Ctrl+Z really stops it (the kernel drops the stop for an orphaned group).
    bool shellJob = false;
    // Every accept() of the server fails with this error code (0: none), through a
    // seccomp filter: a lasting accept error that no test could cause otherwise.
    int acceptError = 0;
};

class ServerProcess {
public:
    enum class Console { Pipe, Terminal };

    // arguments follow the program's name; each environment entry "NAME=value"
    // replaces or adds that variable, a bare "NAME" removes it.
    explicit ServerProcess(Console console, std::vector<std::string> arguments = {},
                           const std::vector<std::string>& environment = {}, LaunchOptions options = {});
    ~ServerProcess();   // kills the server if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // What the operator types.
    void type(std::string_view bytes);
    // End of the console input (pipe only).
    void closeInput();

    // Waits until the console output holds needle at least count times, after
    // from (an offset into output()). Line ends are "\n" in both console kinds.
    ::testing::AssertionResult waitFor(std::string_view needle, int count = 1, std::size_t from = 0,
                                       std::chrono::milliseconds timeout = DEADLINE);
    std::string output() const;
    std::size_t outputSize() const;

    // Waits for the exit; the exit code, or -1 (timeout) or -2 (killed by a signal).
    int waitExit(std::chrono::milliseconds timeout = DEADLINE);
    void sendSignal(int signalNumber);
    // Waits until the server is stopped (true) or running again (false).
    ::testing::AssertionResult waitStopped(bool stopped, std::chrono::milliseconds timeout = DEADLINE);

    // Processor time the server's threads have used so far, from
    // /proc/PID/task/*/schedstat (not cut to 10 ms like /proc/PID/stat).
    std::chrono::nanoseconds processorTime() const;

    // How many files the server has open, and a new limit on it (RLIMIT_NOFILE).
    int openDescriptors() const;
    bool limitDescriptors(int count);

    // The terminal's current local modes (Terminal only), e.g. to see ICANON restored.
    unsigned terminalLocalModes() const;

private:
    void readOutput();

    Console console_;
    pid_t pid_ = -1;        // the server
    pid_t child_ = -1;      // the process waited for: the server, or its parent for a shell job
    int input_ = -1;        // pipe's write end, or the terminal's master side
    int output_ = -1;       // pipe's read end, or the master side again
    int terminal_ = -1;     // the terminal's slave side, kept open to look at its modes
    int exitStatus_ = -1;
    bool exited_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string collected_;
    bool outputEnded_ = false;
    std::thread reader_;
};
