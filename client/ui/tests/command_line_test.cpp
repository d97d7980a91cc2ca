// The Client program started as a user would, with options and without a display:
// everything here ends before a window could open.
#include "child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// No display of any kind, and the toolkit left to choose its usual platform.
const std::map<std::string, std::string> NO_DISPLAY = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""}};

// One start of the client and what must come of it; the table at the end fills these in member
// order, so a new member belongs at the end or in every row.
struct ClientCase {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    // 0 when help or the version was asked for, 2 for a command line the client refuses, 1 when it
    // finds no display to open.
    int exitStatus;
    std::string output;   // standard output and error together: all of it, or its start when `prefix`
    // Set for the help text alone, where just the first line is pinned down and the lines after it
    // may change.
    bool prefix;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

// The last part of CLIENT_PATH, so the expected messages still match when the program is built
// under another name or in another folder.
std::string clientName() { return std::filesystem::path(CLIENT_PATH).filename().string(); }

class ClientCommandLine : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientCommandLine, EndsBeforeAnyWindowWithOneAnswer) {
    const ClientCase& c = GetParam();
    // The process id keeps test programs running side by side apart; cases within one process take
    // turns with the same file.
    const std::string outputPath = (std::filesystem::temp_directory_path() /
                                    ("lanchat-client-options-" + std::to_string(getpid()) + ".txt")).string();
    std::vector<std::string> argv{CLIENT_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess client;
    ASSERT_TRUE(client.start(argv, c.environment, outputPath));
    EXPECT_EQ(client.waitForExit(std::chrono::seconds(30)), c.exitStatus);
    // Taken before the next line removes the file the client wrote to.
    std::string output = client.output();
    std::filesystem::remove(outputPath);
    // An output shorter than the expected start is compared whole and so fails; substr from 0 does
    // not throw.
    if (c.prefix)
        EXPECT_EQ(output.substr(0, c.output.size()), c.output) << "whole output:\n" << output;
    else
        EXPECT_EQ(output, c.output);
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientCommandLine,
    ::testing::Values(
        ClientCase{"HelpWithoutDisplay", {"--help"}, NO_DISPLAY, 0, "Использование: " + clientName() + " [ключи]\n", true},
        ClientCase{"VersionWithoutDisplay", {"-V"}, NO_DISPLAY, 0, clientName() + " " + CHAT_VERSION + "\n", false},
        ClientCase{"ToolkitOptionsPassBeforeVersion", {"-platform", "offscreen", "-style", "fusion", "--version"},
                   NO_DISPLAY, 0, clientName() + " " + CHAT_VERSION + "\n", false},
        ClientCase{"UnknownOption", {"--server=10.0.0.1"}, NO_DISPLAY, 2,
                   clientName() + ": неизвестный ключ '--server=10.0.0.1' (см. --help)\n", false},
        ClientCase{"StrayArgument", {"10.0.0.1"}, NO_DISPLAY, 2,
                   clientName() + ": лишний аргумент '10.0.0.1' (см. --help)\n", false},
        ClientCase{"NoDisplayIsOneLine", {}, NO_DISPLAY, 1,
                   clientName() + ": нет графического дисплея (DISPLAY не задан); запустите программу на рабочем столе\n",
                   false},
        ClientCase{"UnreachableDisplayIsOneLine", {}, {{"DISPLAY", ":99999"}, {"QT_QPA_PLATFORM", ""}}, 1,
                   clientName() + ": не удается открыть графический дисплей :99999; запустите программу на рабочем столе\n",
                   false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
