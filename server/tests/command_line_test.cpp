// The server's command line, read in-process: what each argument list asks for
// and the one line a usage error prints.
#include "command_line.h"
#include "userfiles.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Calls the server's command line parser and its reader of the hold limit directly, without
// starting a server. parse() builds an argument array as main() would get it, hands the parser two
// temporary files as output and error stream, and returns their text with the options. This helper
// rewinds such a file, reads it to the end and closes it, so it can be used once for each file.
// The table of cases checks options and error text, and the single tests below it check the help,
// version and hold limit in detail.
std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// Both streams are kept apart, so a test can tell that an error went to err and left out empty.
struct Parsed {
    ServerOptions options;
    std::string out;
    std::string err;
};

Parsed parse(std::vector<std::string> arguments, std::string program = "/usr/bin/lanchat-server") {
    // The program's path becomes argv[0]. Messages are expected to begin with its last part only,
    // "lanchat-server" for the default path.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // The pointers lead into the strings themselves, so arguments must not grow or be changed from
    // here until the parser has returned.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The closing null pointer that main() also gets. It is not counted: for "--" and "7" the
    // parser is told 3 arguments and the array holds 4 pointers.
    argv.push_back(nullptr);
    // Temporary files rather than memory streams: the same on both systems.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Parsed parsed;
    parsed.options = parseServerCommandLine(static_cast<int>(arguments.size()), argv.data(), out, err);
    parsed.out = contents(out);
    parsed.err = contents(err);
    return parsed;
}

// The name comes first in each case, from the base. participantCount is 0 when no count was taken,
// whether the operator is to be asked or the run ends at once.
struct CommandLineCase : NamedCase {
    std::vector<std::string> arguments;
    bool exitNow;
    int exitStatus;
    int participantCount;
    std::string err;   // the whole error output
};

class ServerCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ServerCommandLine, GivesTheRunOrOneErrorLine) {
    const CommandLineCase& c = GetParam();
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(parsed.options.exitNow, c.exitNow);
    EXPECT_EQ(parsed.options.exitStatus, c.exitStatus);
    EXPECT_EQ(parsed.options.participantCount, c.participantCount);
    EXPECT_EQ(parsed.err, c.err);
    // Standard output must stay empty for a normal run and for a usage error. Help and version are
    // the cases left out, and their text is checked further down.
    if (!c.exitNow || c.exitStatus != 0) {
        EXPECT_EQ(parsed.out, "");
    }
}

// A usage error gives status 2, help and version 0. After "--" the argument "-3" is read as a
// number and fails the range, while "-x" without it is an unknown option. A number beyond int is
// called no number at all, not one out of range. Help wins even after a valid count, which is then
// dropped to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCommandLine,
    ::testing::Values(
        CommandLineCase{"NoArgumentsAsksTheOperator", {}, false, 0, 0, ""},
        CommandLineCase{"LowestCount", {"2"}, false, 0, 2, ""},
        CommandLineCase{"HighestCount", {"50"}, false, 0, 50, ""},
        CommandLineCase{"AfterDoubleDash", {"--", "7"}, false, 0, 7, ""},
        CommandLineCase{"CountBelowRange", {"1"}, true, 2, 0, "lanchat-server: Error! 1 < 2 or 1 > 50\n"},
        CommandLineCase{"CountAboveRange", {"51"}, true, 2, 0, "lanchat-server: Error! 51 < 2 or 51 > 50\n"},
        CommandLineCase{
            "NegativeAfterDoubleDash", {"--", "-3"}, true, 2, 0, "lanchat-server: Error! -3 < 2 or -3 > 50\n"},
        CommandLineCase{"TrailingLetters",
                        {"5x"},
                        true,
                        2,
                        0,
                        "lanchat-server: '5x' is not a number of participants (see --help)\n"},
        CommandLineCase{"Empty", {""}, true, 2, 0, "lanchat-server: '' is not a number of participants (see --help)\n"},
        CommandLineCase{"TooLargeForAnInt",
                        {"99999999999"},
                        true,
                        2,
                        0,
                        "lanchat-server: '99999999999' is not a number of participants (see --help)\n"},
        CommandLineCase{
            "TwoCounts", {"3", "4"}, true, 2, 0, "lanchat-server: one participant count at most (see --help)\n"},
        CommandLineCase{"UnknownLongOption",
                        {"--port=2600"},
                        true,
                        2,
                        0,
                        "lanchat-server: unknown option '--port=2600' (see --help)\n"},
        CommandLineCase{"UnknownShortOption", {"-x"}, true, 2, 0, "lanchat-server: unknown option '-x' (see --help)\n"},
        CommandLineCase{"HelpWins", {"5", "--help"}, true, 0, 0, ""},
        CommandLineCase{"WindowsHelp", {"/?"}, true, 0, 0, ""},
        CommandLineCase{"ShortVersion", {"-V"}, true, 0, 0, ""}),
    caseName);

TEST(ServerCommandLineTexts, HelpNamesTheCountTheOptionsAndStandardInput) {
    Parsed parsed = parse({"-h"});
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the usage line.
    EXPECT_EQ(parsed.out.rfind("Usage: lanchat-server [COUNT]\n", 0), 0u) << parsed.out;
    for (const char* part :
         {"2 to 50", "--help", "--version", "standard input: ", "| lanchat-server\n", "NO_COLOR", "2500"})
        EXPECT_NE(parsed.out.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << parsed.out;
    EXPECT_EQ(parse({"/?"}).out, parsed.out);
}

// cmd.exe and Explorer give the whole path, in Windows' own spelling.
TEST(ServerCommandLineTexts, WindowsPathsGiveTheProgramsName) {
    if (!userfiles::isPathSeparator('\\')) GTEST_SKIP() << "a POSIX file name may hold backslashes and colons";
    // The second path has a drive but no backslash, so the colon must end the directory part as
    // well.
    for (const char* path : {"C:\\Program Files\\LanChat\\Server.exe", "C:Server.exe", "lanchat\\Server.exe"})
        EXPECT_EQ(parse({"--version"}, path).out, std::string("Server.exe ") + CHAT_VERSION + "\n") << path;
}

TEST(ServerCommandLineTexts, VersionIsTheNameAndNumber) {
    EXPECT_EQ(parse({"--version"}).out, std::string("lanchat-server ") + CHAT_VERSION + "\n");
}

TEST(ServerHoldLimit, TakesWholeMillisecondsInRangeAndFallsBackOtherwise) {
    constexpr std::chrono::milliseconds fallback{5000};
    EXPECT_EQ(holdLimitFromEnvironment(nullptr, fallback), fallback);
    EXPECT_EQ(holdLimitFromEnvironment("1500", fallback), std::chrono::milliseconds(1500));
    // 86400000 is 24 * 60 * 60 * 1000, one day, and the largest value taken; one more is refused
    // below.
    EXPECT_EQ(holdLimitFromEnvironment("86400000", fallback), std::chrono::milliseconds(86400000));
    // A value is taken whole or not at all: "2s" does not count as 2, nor "1.5" as 1. The leading
    // blank in " 100" is refused too, although the C library's number functions would skip it.
    // Zero falls back as well, so the limit cannot be switched off this way.
    for (const char* refused : {"", "0", "-5", "1.5", "2s", " 100", "86400001", "99999999999"})
        EXPECT_EQ(holdLimitFromEnvironment(refused, fallback), fallback) << "\"" << refused << "\"";
}

}   // namespace
