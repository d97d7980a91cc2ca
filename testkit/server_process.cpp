#include "server_process.h"

#include "process_readings.h"


namespace {

// The Windows build's Server.exe runs under its emulator (SERVER_LAUNCHER), which
// takes the program as its first argument; the Linux Server runs itself.
std::vector<std::string> serverCommand(std::vector<std::string> arguments) {
    std::vector<std::string> command;
    if (SERVER_IS_WINDOWS) command.push_back(SERVER_LAUNCHER);
    command.push_back(SERVER_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Removes "\x1b[?25l" and "\x1b[?25h" from text[from..], also one that an
// earlier read cut in half (it is looked for a few bytes before from).
void dropCursorSequences(std::string& text, std::size_t from) {
    for (std::string_view sequence : {std::string_view("\x1b[?25l"), std::string_view("\x1b[?25h")}) {
        std::size_t start = from > sequence.size() ? from - sequence.size() : 0;
        for (std::size_t at = text.find(sequence, start); at != std::string::npos; at = text.find(sequence, at))
            text.erase(at, sequence.size());
    }
}

ChildOptions serverOptions(Console console, std::vector<std::string> environment, LaunchOptions launch) {
    ChildOptions options;
    options.console = console;
    bool localeGiven = false;
    for (const std::string& entry : environment)
        localeGiven = localeGiven || entry.substr(0, entry.find('=')) == "LC_ALL";
    if (!localeGiven) environment.emplace_back("LC_ALL=C.UTF-8");
    options.environment = std::move(environment);
    options.nonBlockingInput = launch.nonBlockingInput;
    options.shellJob = launch.shellJob;
    options.terminalNotControlling = launch.terminalNotControlling;
    options.acceptError = launch.acceptError;
    options.outputFilter = [console](std::string& text, std::size_t from) {
        // The terminal turns "\n" into "\r\n", and so does a Windows program
        // writing into a pipe; tests compare "\n" in both kinds.
        if (console == Console::Terminal || SERVER_IS_WINDOWS) {
            std::size_t kept = from;
            for (std::size_t k = from; k < text.size(); ++k)
                if (text[k] != '\r') text[kept++] = text[k];
            text.resize(kept);
        }
        // wine's console hides the cursor around every write it draws.
        if (SERVER_IS_WINDOWS && console == Console::Terminal) dropCursorSequences(text, from);
    };
    return options;
}

}   // namespace

ServerProcess::ServerProcess(Console console, std::vector<std::string> arguments, std::vector<std::string> environment,
                             LaunchOptions options)
    : process_(serverCommand(std::move(arguments)), serverOptions(console, std::move(environment), options)) {}

// Under wine a Server.exe that is killed (even by SIGTERM) can leave its UDP
// socket with the wineserver, and the next one then finds UDP port 2500 taken. One
// still running at the end of a test is therefore ended as its operator ends it:
// Esc, then a key for the closing pause; only one that does not end is killed.
// The Linux Server is killed as any child is.
ServerProcess::~ServerProcess() {
    if (!SERVER_IS_WINDOWS || process_.waitExit(std::chrono::milliseconds(0)) != -1) return;
    const std::size_t before = process_.outputSize();
    type("\x1b");
    // When the chat had ended by itself and shown its closing pause, the Esc was that
    // pause's key and the program has gone: the "k" then meets a closed pipe, which
    // type() reports and this ignores.
    if (waitFor("Press any key to continue . . . ", 1, before, std::chrono::seconds(10))) type("k");
    process_.waitExit(std::chrono::seconds(10));
    process_.stop(std::chrono::seconds(5));
}

::testing::AssertionResult ServerProcess::waitFor(std::string_view needle, int count, std::size_t from,
                                                  std::chrono::milliseconds timeout) {
    if (process_.waitFor(needle, count, from, timeout)) return ::testing::AssertionSuccess();
    std::string shown = process_.output();
    return ::testing::AssertionFailure() << "expected " << count << " x \"" << needle
                                         << "\" on the console; it shows:\n"
                                         << shown.substr(std::min(from, shown.size()));
}

::testing::AssertionResult ServerProcess::waitStopped(bool stopped, std::chrono::milliseconds timeout) {
    std::string state;
    // A stop has no event to wait on here.
    if (waitUntil([&] { return ((state = processState(process_.pid())) == "T") == stopped; }, timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected the server " << (stopped ? "stopped" : "running")
                                         << "; its state is " << state;
}

std::chrono::nanoseconds ServerProcess::processorTime() const {
    return std::chrono::nanoseconds(::processorTime(process_.pid()));
}

int ServerProcess::openDescriptors() const { return ::openDescriptors(process_.pid()); }

bool ServerProcess::limitDescriptors(int count) { return ::limitDescriptors(process_.pid(), count); }
