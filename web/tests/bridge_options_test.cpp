// lanchat-web's command line.
#include "bridge_options.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What one run of the parser gave: the options, and all it wrote to its two streams.
struct Parsed {
    BridgeOptions options;
    std::string out;
    std::string err;
};

// Runs the parser as main() would, with the arguments a test names and a program path put before
// them. The path has directories, yet the expected lines begin with plain "lanchat-web".
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/lanchat-web");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, which moves the strings, and args is not
    // changed again while argv is in use.
    for (auto& a : args) argv.push_back(a.data());
    // argv ends with a null pointer, as main() gets it; the count passed on is args.size(), which
    // leaves it out.
    argv.push_back(nullptr);
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    // The streams write to memory that open_memstream allocates and may move as it grows.
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    Parsed parsed{parseBridgeCommandLine(static_cast<int>(args.size()), argv.data(), out, err), "", ""};
    // Closing flushes the stream and settles the text pointer and the size, so the texts can be
    // read only after this. Even a stream nobody wrote to then gives an empty string.
    std::fclose(out);
    std::fclose(err);
    parsed.out = outText;
    parsed.err = errText;
    // The buffers belong to the caller of open_memstream; they are freed once the strings hold
    // copies.
    std::free(outText);
    std::free(errText);
    return parsed;
}

TEST(BridgeOptions, DefaultsServeEveryInterfaceOn2501ForTheServerHere) {
    Parsed p = parse({});
    EXPECT_FALSE(p.options.exitNow);
    EXPECT_STREQ(p.options.listenAddress, "0.0.0.0");
    EXPECT_EQ(p.options.listenPort, 2501);
    EXPECT_STREQ(p.options.serverAddress, "127.0.0.1");
    EXPECT_EQ(p.options.resumeGraceSeconds, 120);
}

// Mixes both ways to give a value, "--listen VALUE" and "--server=VALUE". The server may be a host
// name, which --listen refuses (NameToListenOn below).
TEST(BridgeOptions, ListenAndServerAreTaken) {
    Parsed p = parse({"--listen", "127.0.0.1:8080", "--server=chat-server.lan", "--resume-grace", "5"});
    EXPECT_FALSE(p.options.exitNow) << p.err;
    EXPECT_EQ(p.options.resumeGraceSeconds, 5);
    EXPECT_STREQ(p.options.listenAddress, "127.0.0.1");
    EXPECT_EQ(p.options.listenPort, 8080);
    EXPECT_STREQ(p.options.serverAddress, "chat-server.lan");
}

// The names are kept in the order given and with their capitals: "Classroom-1" is not turned to
// small letters here.
TEST(BridgeOptions, AllowHostIsTakenEveryTimeGivenUpToItsLimit) {
    Parsed p = parse({"--allow-host", "chat.school.lan", "--allow-host=Classroom-1"});
    EXPECT_FALSE(p.options.exitNow) << p.err;
    ASSERT_EQ(p.options.allowedHostCount, 2);
    EXPECT_STREQ(p.options.allowedHosts[0], "chat.school.lan");
    EXPECT_STREQ(p.options.allowedHosts[1], "Classroom-1");

    std::vector<std::string> args;
    // The loop runs to the limit itself and so gives one name too many: with a limit of 8, h0 to
    // h8 are nine. The expected message spells out the 8, so it has to change together with
    // MAX_ALLOWED_HOSTS.
    for (int i = 0; i <= MAX_ALLOWED_HOSTS; ++i) args.insert(args.end(), {"--allow-host", "h" + std::to_string(i)});
    Parsed tooMany = parse(args);
    EXPECT_EQ(tooMany.options.exitStatus, 2);
    EXPECT_EQ(tooMany.err, "lanchat-web: --allow-host at most 8 times (see --help)\n");
}

// Help is only searched for the start of its usage line, so the rest of its text is free to
// change; the version line must match exactly.
TEST(BridgeOptions, HelpAndVersionExitAtOnce) {
    Parsed help = parse({"--help"});
    EXPECT_TRUE(help.options.exitNow);
    EXPECT_EQ(help.options.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: lanchat-web [--listen ADDRESS:PORT] [--server ADDRESS] [--allow-host NAME]..."),
              std::string::npos)
        << help.out;
    Parsed version = parse({"-V"});
    EXPECT_EQ(version.out, std::string("lanchat-web ") + CHAT_VERSION + "\n");
}

// The expected line is written without its line break, which the test adds.
struct BadCase : NamedCase {
    std::vector<std::string> args;
    const char* line;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// The error text is compared whole, so a second line or a usage text after the first would fail,
// and nothing may go to the normal output.
TEST_P(BadCommandLine, OneLineAndStatus2) {
    Parsed p = parse(GetParam().args);
    EXPECT_TRUE(p.options.exitNow);
    EXPECT_EQ(p.options.exitStatus, 2);
    EXPECT_EQ(p.err, std::string(GetParam().line) + "\n");
    EXPECT_EQ(p.out, "");
}

// Each case breaks one rule. 70000 is above 65535, the highest port; 0 lies just under the lowest
// grace; "2m" must not be read as 2. In UnknownOption the message names "--port", not the stray
// "1" after it, so the parser has to stop at the first fault.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadCommandLine,
    ::testing::Values(BadCase{"NoPort",
                              {"--listen", "0.0.0.0"},
                              "lanchat-web: '0.0.0.0' is not ADDRESS:PORT with an IPv4 address (see --help)"},
                      BadCase{"PortOutOfRange",
                              {"--listen", "0.0.0.0:70000"},
                              "lanchat-web: '0.0.0.0:70000' is not ADDRESS:PORT with an IPv4 address (see --help)"},
                      BadCase{"NameToListenOn",
                              {"--listen", "localhost:2501"},
                              "lanchat-web: 'localhost:2501' is not ADDRESS:PORT with an IPv4 address (see --help)"},
                      BadCase{"NoGrace",
                              {"--resume-grace", "0"},
                              "lanchat-web: '0' is not a number of seconds from 1 to 86400 (see --help)"},
                      BadCase{"GraceNotANumber",
                              {"--resume-grace=2m"},
                              "lanchat-web: '2m' is not a number of seconds from 1 to 86400 (see --help)"},
                      BadCase{"EmptyServer", {"--server", ""}, "lanchat-web: '' is no server address (see --help)"},
                      BadCase{"HostWithPort",
                              {"--allow-host", "chat.lan:2501"},
                              "lanchat-web: 'chat.lan:2501' is no host name (see --help)"},
                      BadCase{"EmptyHost", {"--allow-host="}, "lanchat-web: '' is no host name (see --help)"},
                      BadCase{"MissingValue", {"--server"}, "lanchat-web: '--server' needs a value (see --help)"},
                      BadCase{"UnknownOption", {"--port", "1"}, "lanchat-web: unknown option '--port' (see --help)"},
                      BadCase{"StrayArgument", {"5"}, "lanchat-web: unexpected argument '5' (see --help)"}),
    caseName);

}   // namespace
