// The Client program started as a user would, with options and without a display:
// everything here ends before a window could open.
#include "child_process.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// No display of any kind, and the toolkit left to choose its usual platform.
const std::vector<std::string> NO_DISPLAY = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE="};

// An aggregate: the braces in the case list give the base's part first and then these fields in
// this order, so a field moved here must be moved in each case too.
struct ClientCase : NamedCase {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exitStatus;
    std::string output;   // standard output and error together: all of it, or its start when `prefix`
    bool prefix;
};

// Taken from the path of the built program, so the expected messages still match if its file is
// renamed.
std::string clientName() { return std::filesystem::path(CLIENT_PATH).filename().string(); }

class ClientCommandLine : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientCommandLine, EndsBeforeAnyWindowWithOneAnswer) {
    const ClientCase& c = GetParam();
    std::vector<std::string> command{CLIENT_PATH};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    // Both streams are collected as one, so an extra warning from the toolkit on standard error
    // fails the exact comparisons.
    ChildProcess client(command, {.errors = Errors::WithOutput, .environment = c.environment});
    ASSERT_TRUE(client.started());
    // A program that tried to read its input would meet the end of it instead of waiting.
    client.closeInput();
    EXPECT_EQ(client.waitExit(std::chrono::seconds(30)), c.exitStatus);
    // Output can still be in the pipe after the exit, so it is read to its end before it is
    // compared.
    EXPECT_TRUE(client.waitOutputEnd(std::chrono::seconds(5)));
    std::string output = client.output();
    // For a long answer only the start is fixed. If the output is shorter than expected, substr
    // returns what there is and the comparison fails without throwing.
    if (c.prefix)
        EXPECT_EQ(output.substr(0, c.output.size()), c.output) << "whole output:\n" << output;
    else
        EXPECT_EQ(output, c.output);
}

// The cases expect status 0 for an answered question, 2 for a mistake on the command line and 1
// when no display can be used. The toolkit's own options, with their values, must not be taken for
// unknown options or stray arguments. The last case names a display that does not answer, so its
// message differs from the one for no display at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientCommandLine,
    ::testing::Values(
        ClientCase{
            "HelpWithoutDisplay", {"--help"}, NO_DISPLAY, 0, "Использование: " + clientName() + " [ключи]\n", true},
        ClientCase{"VersionWithoutDisplay", {"-V"}, NO_DISPLAY, 0, clientName() + " " + CHAT_VERSION + "\n", false},
        ClientCase{"ToolkitOptionsPassBeforeVersion",
                   {"-platform", "offscreen", "-style", "fusion", "--version"},
                   NO_DISPLAY,
                   0,
                   clientName() + " " + CHAT_VERSION + "\n",
                   false},
        ClientCase{"UnknownOption",
                   {"--server=10.0.0.1"},
                   NO_DISPLAY,
                   2,
                   clientName() + ": неизвестный ключ '--server=10.0.0.1' (см. --help)\n",
                   false},
        ClientCase{"StrayArgument",
                   {"10.0.0.1"},
                   NO_DISPLAY,
                   2,
                   clientName() + ": лишний аргумент '10.0.0.1' (см. --help)\n",
                   false},
        ClientCase{"NoDisplayIsOneLine",
                   {},
                   NO_DISPLAY,
                   1,
                   clientName() +
                       ": нет графического дисплея (не заданы ни DISPLAY для X11, ни WAYLAND_DISPLAY для Wayland); "
                       "запустите программу на рабочем столе\n",
                   false},
        ClientCase{"UnreachableDisplayIsOneLine",
                   {},
                   {"DISPLAY=:99999", "QT_QPA_PLATFORM="},
                   1,
                   clientName() +
                       ": не удается открыть графический дисплей :99999; запустите программу на рабочем столе\n",
                   false}),
    caseName);

}   // namespace
