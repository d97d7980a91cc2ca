// Client.exe's command line: what each argument does and what is shown for it.
#include "command_line.h"
#include "named_case.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CommandLineCase : NamedCase {
    // Without the program's name, which the test puts in front itself.
    std::vector<const wchar_t*> arguments;   // after the program's name
    CommandLineOutcome outcome;
    // Checked on the Help, Version and Error rows too, so it states what the options hold even
    // when the client would not run.
    bool keepTranscript;
    const char* shown;   // a part of the message; "" when nothing is shown
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ArgumentsGiveTheirOutcome) {
    const CommandLineCase& c = GetParam();
    // The name takes argv[0], so the count passed on is one more than the row's arguments. The
    // casts only fit the type of argv; the strings are literals and must not be written to.
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"Client.exe")};
    for (const wchar_t* argument : c.arguments) argv.push_back(const_cast<wchar_t*>(argument));
    ClientOptions options;
    wchar_t message[2048];
    EXPECT_EQ(readCommandLine(static_cast<int>(argv.size()), argv.data(), options, message, 2048), c.outcome);
    EXPECT_EQ(options.keepTranscript, c.keepTranscript);
    const std::string shown = utf8FromWide(message);
    // An empty string is found in any text, so a row that expects silence needs a comparison of
    // its own.
    if (*c.shown == '\0')
        EXPECT_EQ(shown, "");
    else
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
}

// In the Unknown row the valid argument comes first and has already taken effect when "--bogus" is
// refused, hence false beside Error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, CommandLineOutcome::Run, true, ""},
        CommandLineCase{"NoTranscript", {L"--no-transcript"}, CommandLineOutcome::Run, false, ""},
        CommandLineCase{"Help", {L"--help"}, CommandLineOutcome::Help, true, "--no-transcript"},
        CommandLineCase{
            "HelpSaysWhereTranscriptsGo", {L"/?"}, CommandLineOutcome::Help, true, "%LOCALAPPDATA%\\lanchat\\"},
        CommandLineCase{"Version", {L"-V"}, CommandLineOutcome::Version, true, "Client.exe 1."},
        CommandLineCase{"Unknown", {L"--no-transcript", L"--bogus"}, CommandLineOutcome::Error, false, "\"--bogus\""}),
    caseName);

}   // namespace
