// Runs the real Server binary for a test, with its console on pipes or on a
// pseudo-terminal, and collects everything it prints.
#pragma once

#include "child_process.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The server under test is the Windows build's Server.exe, run under wine: what
// only POSIX has (signals, descriptor limits) is not tested on it, and its error
// codes are Winsock's.
inline constexpr bool SERVER_IS_WINDOWS = SERVER_LAUNCHER[0] != '\0';
inline constexpr int ADDRESS_IN_USE = SERVER_IS_WINDOWS ? 10048 : EADDRINUSE;

#define SKIP_ON_WINDOWS_SERVER(why) \
    if (SERVER_IS_WINDOWS) GTEST_SKIP() << "Server.exe: " << why

// How the server's surroundings differ from a plain start (see ChildOptions).
struct LaunchOptions {
    bool nonBlockingInput = false;
    bool shellJob = false;
    bool terminalNotControlling = false;
    int acceptError = 0;
};

class ServerProcess {
public:
    using Console = ::Console;

    // arguments follow the program's name; each environment entry "NAME=value"
    // replaces or adds that variable, a bare "NAME" removes it. The console shows
    // the participants' bytes as UTF-8 (LC_ALL=C.UTF-8) unless LC_ALL is given.
    explicit ServerProcess(Console console, std::vector<std::string> arguments = {},
                           std::vector<std::string> environment = {}, LaunchOptions options = {});
    // A server still running at the end of a test is stopped.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // What the operator types.
    void type(std::string_view bytes) { process_.type(bytes); }
    // End of the console input (pipe only).
    void closeInput() { process_.closeInput(); }

    // Waits until the console output holds needle at least count times, after
    // from (an offset into output()). Line ends are "\n" in both console kinds.
    ::testing::AssertionResult waitFor(std::string_view needle, int count = 1, std::size_t from = 0,
                                       std::chrono::milliseconds timeout = DEADLINE);
    std::string output() const { return process_.output(); }
    std::size_t outputSize() const { return process_.outputSize(); }

    // Waits for the exit; the exit code, or -1 (timeout) or -2 (killed by a signal).
    int waitExit(std::chrono::milliseconds timeout = DEADLINE) { return process_.waitExit(timeout); }
    void sendSignal(int signalNumber) { process_.sendSignal(signalNumber); }
    // Waits until the server is stopped (true) or running again (false).
    ::testing::AssertionResult waitStopped(bool stopped, std::chrono::milliseconds timeout = DEADLINE);

    // Processor time the server's threads have used so far.
    std::chrono::nanoseconds processorTime() const;
    // How many files the server has open, and a new limit on it (RLIMIT_NOFILE).
    int openDescriptors() const;
    bool limitDescriptors(int count);

    // The terminal's current local modes (Terminal only), e.g. to see ICANON restored.
    unsigned terminalLocalModes() const { return process_.terminalLocalModes(); }
    unsigned terminalOutputModes() const { return process_.terminalOutputModes(); }

private:
    ChildProcess process_;
};
