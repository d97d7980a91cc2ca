// Child processes for the end-to-end test: started without a shell, their output
// in a file, ended (and waited for) when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (a path) with the current environment plus `env`; standard
    // input is /dev/null, standard output and error go to `outputPath`. Extra
    // descriptors in `keepFds` stay open in the child. Returns false when it cannot start.
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& outputPath, const std::vector<int>& keepFds = {});

    // Everything the child has written so far.
    std::string output() const;

    // Waits for the child to end; returns its exit code, or -1 when it did not end
    // in time or was ended by a signal.
    int waitForExit(std::chrono::milliseconds timeout);

    // Ends the child if it still runs (SIGTERM, then SIGKILL) and waits for it.
    void stop();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string outputPath_;
};

// Runs a tool to its end and returns its standard output (its errors are
// dropped); `exitCode` gets its code.
std::string runTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    int* exitCode = nullptr);
