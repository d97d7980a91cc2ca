// Running the framer program for the tests, over Windows processes. Its output goes to
// two files beside the folder it runs in, read once it has ended: no pipe to keep drained.
#include "test_bmp.h"

#include <windows.h>

#include <filesystem>

namespace framer_test {

namespace {

HANDLE inheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The C runtime writes "\r\n" for each line feed of a text stream.
std::string withPlainLineEnds(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += char(bytes[i]);
    return text;
}

}  // namespace

ProgramRun runFramerIn(const std::string& folder, const std::vector<std::string>&, int seconds,
                       const std::vector<std::string>& arguments) {
    ProgramRun run;
    std::string outPath = folder + ".out", errPath = folder + ".err";
    HANDLE out = inheritableFile(outPath), err = inheritableFile(errPath);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) return run;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The tests' arguments are plain words: quoting them is enough.
    std::string commandLine = std::string("\"") + FRAMER_BINARY + "\"";
    for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
    bool started = CreateProcessA(FRAMER_BINARY, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                  &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        if (WaitForSingleObject(process.hProcess, DWORD(seconds) * 1000) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process.hProcess, &status);
            run.finished = true;
            run.exitStatus = int(status);
        } else {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.out = withPlainLineEnds(readWholeFile(outPath));
    run.err = withPlainLineEnds(readWholeFile(errPath));
    std::error_code ignored;
    std::filesystem::remove(outPath, ignored);
    std::filesystem::remove(errPath, ignored);
    return run;
}

}  // namespace framer_test
