/*
 * Runs a command through ChildProcess with piped streams, waits for its exit and then for the end
 * of its output, and copies both texts into the result. One deadline covers both waits.
 */
#include "program_run.h"

#include "child_process.h"

#include <algorithm>

ProgramRun runProgram(const std::vector<std::string>& command, const RunOptions& options) {
    ChildOptions child;
    child.console = Console::Pipe;
    child.errors = Errors::Collected;
    child.environment = options.environment;
    child.onlyGivenEnvironment = options.onlyGivenEnvironment;
    child.folder = options.folder;
    ChildProcess process(command, child);
    ProgramRun run;
    if (!process.started()) return run;
    // A program that reads its input meets the end at once instead of waiting for the time limit.
    process.closeInput();
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    const int status = process.waitExit(options.timeout);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    // What it printed last may still be on its way through the pipes.
    const bool complete = process.waitOutputEnd(std::max(left, std::chrono::milliseconds(0)));
    // Negative statuses, for a time-out or an end by signal, count as not finished and are
    // reported as -1.
    run.finished = status >= 0 && complete;
    run.exitStatus = status >= 0 ? status : -1;
    run.out = process.output();
    run.err = process.errors();
    return run;
}
