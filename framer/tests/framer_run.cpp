/*
 * Turns a folder, variables, arguments and a time limit into one run of the framer binary through
 * runProgram.
 */
#include "framer_run.h"

namespace framer_test {

ProgramRun runFramerIn(const std::string& folder, const std::vector<std::string>& environment, int seconds,
                       const std::vector<std::string>& arguments) {
    std::vector<std::string> command{FRAMER_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.folder = folder;
    options.environment = environment;
    // Keeps the display settings of the test's own session out of the result.
    options.onlyGivenEnvironment = true;
    options.timeout = std::chrono::seconds(seconds);
    return runProgram(command, options);
}

}   // namespace framer_test
