// Runs a program to its end and collects what it printed: the form a test takes
// for a tool that does its work and ends, on both systems.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ProgramRun {
    bool finished = false;   // false: it could not start, or was killed at the deadline
    int exitStatus = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string folder{};   // the working folder; empty: the test's
    // POSIX: each "NAME=value" replaces or adds a variable, a bare "NAME" removes it.
    // Windows: the program keeps the test's own environment, which a Windows program
    // needs, and these are not looked at.
    std::vector<std::string> environment{};
    bool onlyGivenEnvironment = false;   // POSIX: nothing of the test's own environment
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// command[0] is the program (POSIX: a path, or a name looked up in PATH). Its
// standard input is empty. On Windows the C runtime's "\r\n" line ends come back
// as "\n" (the program writes to files there, read once it has ended); POSIX gives
// the bytes as they came.
ProgramRun runProgram(const std::vector<std::string>& command, const RunOptions& options = {});
