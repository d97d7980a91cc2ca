// The program's output goes to two temporary files, read once it has ended: no
// pipe to keep drained.
#include "program_run.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

HANDLE inheritableFile(const std::string& path) {
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The C runtime writes "\r\n" for each line feed of a text stream.
std::string withPlainLineEnds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    // Drops a carriage return only directly before a line feed: "a\r\r\n" becomes "a\r\n", and a
    // lone one stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

}   // namespace

// finished is set only when the program ended by itself within the timeout. One that ran longer is
// killed, and what it had written until then is still returned.
ProgramRun runProgram(const std::vector<std::string>& command, const RunOptions& options) {
    ProgramRun run;
    if (command.empty()) return run;
    // The process id keeps test programs running side by side apart, the counter the runs within
    // one of them.
    static std::atomic<int> runs{0};
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("program-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs)))
                                 .string();
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    HANDLE out = inheritableFile(outPath);
    HANDLE err = inheritableFile(errPath);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        // Only one of the two may have failed; the other must still be closed.
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return run;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The program gets no usable standard input, so it cannot wait for someone to type.
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The tests' arguments are plain words: quoting them is enough.
    std::string commandLine;
    for (const std::string& word : command) commandLine += (commandLine.empty() ? "\"" : " \"") + word + "\"";
    // Given as the application name, command[0] is not looked up along PATH. The TRUE lets the
    // child inherit both file handles.
    const bool started = CreateProcessA(command[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &process);
    // The child holds its own copies. These must go, or the files could not be removed below: they
    // were opened without FILE_SHARE_DELETE.
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout.count())) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process.hProcess, &status);
            run.finished = true;
            run.exitStatus = static_cast<int>(status);
        } else {
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess only starts the end; waiting for it makes sure the child's file
            // handles are closed before the files are read and removed.
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Reached after a failed start too; both files are empty then.
    run.out = withPlainLineEnds(outPath);
    run.err = withPlainLineEnds(errPath);
    std::error_code ignored;
    std::filesystem::remove(outPath, ignored);
    std::filesystem::remove(errPath, ignored);
    return run;
}
