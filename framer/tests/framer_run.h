// The framer program run to its end in a folder, as a user would run it.
#pragma once

#include "program_run.h"

#include <string>
#include <vector>

namespace framer_test {

// Runs the framer program in `folder` with only the variables in `environment`
// (each "NAME=value"; on Windows the program keeps the test's own environment, which
// a Windows program needs) and the given arguments, waiting at most `seconds`. Line
// ends come back as "\n".
ProgramRun runFramerIn(const std::string& folder, const std::vector<std::string>& environment, int seconds = 60,
                       const std::vector<std::string>& arguments = {});

}   // namespace framer_test
