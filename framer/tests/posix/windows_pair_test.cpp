// framer.exe under wine and the Linux framer, run on the same icons: the frames must be
// the same bytes, and the error lines the same UTF-8 texts.
#include "child_process.h"
#include "framer_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace framer_test;

namespace {

// The sample icons, less icon 5, with icon 7 cut short, and a folder where frame 3 goes.
void layOut(const TempFolder& dir) {
    for (int n = 1; n <= 22; ++n) {
        if (n == 5) continue;
        std::string name = "icon" + std::to_string(n) + ".bmp";
        std::filesystem::copy_file(std::string(FRAMER_SAMPLE_DIR) + "/" + name, dir.file(name));
    }
    std::vector<std::uint8_t> cut = readWholeFile(dir.file("icon7.bmp"));
    // Half the file is too short for the pixels its header promises, so this icon counts as no
    // image.
    cut.resize(cut.size() / 2);
    writeWholeFile(dir.file("icon7.bmp"), cut);
    // A folder under the frame's name keeps that frame from being created, which adds its own
    // error lines to the run.
    std::filesystem::create_directories(dir.file("ready/3.bmp"));
}

// A Windows text stream writes CR LF for each line feed.
std::string withLineFeeds(std::string text) {
    // Drops a carriage return only when a line feed follows directly; a lone one stays, so a stray
    // one still makes the comparison fail.
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    return plain;
}

// Builds NAME=value entries from this process's environment. A variable that is not set is left
// out, not passed on as empty.
std::vector<std::string> passedThrough(std::vector<std::string> names) {
    std::vector<std::string> environment;
    for (const std::string& name : names)
        if (const char* value = std::getenv(name.c_str())) environment.push_back(name + "=" + value);
    return environment;
}

TEST(FramerOnWindows, SameFramesAndReportsAsOnLinux) {
    TempFolder linuxDir{"framer-test-"}, windowsDir{"framer-test-"};
    layOut(linuxDir);
    layOut(windowsDir);

    ProgramRun onLinux = runFramerIn(linuxDir.path(), passedThrough({"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}));
    RunOptions underWine;
    underWine.folder = windowsDir.path();
    underWine.environment = passedThrough({"WINEPREFIX", "WINEDEBUG", "HOME", "PATH", "DISPLAY"});
    underWine.onlyGivenEnvironment = true;
    underWine.timeout = std::chrono::seconds(120);
    ProgramRun onWine = runProgram({WINE_RUN, WINDOWS_FRAMER}, underWine);
    ASSERT_TRUE(onLinux.finished) << onLinux.err;
    ASSERT_TRUE(onWine.finished) << "stdout: " << onWine.out << "\nstderr: " << onWine.err;
    EXPECT_EQ(onWine.exitStatus, 1);
    EXPECT_EQ(onLinux.exitStatus, 1);

    std::string numbers;
    for (int n = 1; n <= 44; ++n) numbers += std::to_string(n) + " ";
    EXPECT_EQ(onLinux.out, numbers + "\n");
    EXPECT_EQ(onWine.out, numbers + "\r\n");
    EXPECT_EQ(withLineFeeds(onWine.err), onLinux.err);
    EXPECT_NE(onLinux.err.find("Не найден обьект"), std::string::npos) << onLinux.err;

    int compared = 0;
    for (int n = 1; n <= 44; ++n) {
        if (n == 3) continue;
        std::string frame = "ready/" + std::to_string(n) + ".bmp";
        std::vector<std::uint8_t> linuxBytes = readWholeFile(linuxDir.file(frame));
        ASSERT_FALSE(linuxBytes.empty()) << frame;
        EXPECT_TRUE(linuxBytes == readWholeFile(windowsDir.file(frame))) << frame << " differs";
        ++compared;
    }
    EXPECT_EQ(compared, 43);
}

// Into a pipe (or a file) the help and the error lines are UTF-8, whatever the
// Windows: an English one has no Cyrillic in its OEM code page (437).
TEST(FramerOnWindows, RedirectedHelpAndErrorsAreUtf8OnEveryWindows) {
    for (const char* locale : {"ru_RU.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        RunOptions underWine;
        underWine.environment = passedThrough({"WINEPREFIX", "WINEDEBUG", "HOME", "PATH", "DISPLAY"});
        underWine.environment.push_back(std::string("CHAT_WINE_LOCALE=") + locale);
        underWine.onlyGivenEnvironment = true;
        underWine.timeout = std::chrono::seconds(120);

        ProgramRun help = runProgram({WINE_RUN, WINDOWS_FRAMER, "--help"}, underWine);
        ASSERT_TRUE(help.finished) << help.err;
        EXPECT_NE(help.out.find("Использование: framer.exe\r\n"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Ошибки идут в стандартный поток ошибок"), std::string::npos) << help.out;

        ProgramRun usage = runProgram({WINE_RUN, WINDOWS_FRAMER, "-q"}, underWine);
        ASSERT_TRUE(usage.finished) << usage.err;
        EXPECT_EQ(usage.err, "framer.exe: неизвестный ключ '-q' (см. --help)\r\n");

        TempFolder noIcons{"framer-test-"};
        std::filesystem::create_directories(noIcons.file("ready"));
        underWine.folder = noIcons.path();
        ProgramRun errors = runProgram({WINE_RUN, WINDOWS_FRAMER}, underWine);
        ASSERT_TRUE(errors.finished) << errors.err;
        EXPECT_EQ(errors.exitStatus, 1);
        EXPECT_EQ(errors.err.rfind("Ошибка! Не найден обьект: icon1.bmp\r\n", 0), 0) << errors.err;
    }
}

// On a console the help and the usage lines are the characters themselves, where the
// console's code page has Cyrillic (Russian: 866) and where it has none (English: 437).
TEST(FramerOnWindows, HelpAndUsageLinesReadOnEveryConsole) {
    for (const char* locale : {"ru_RU.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        for (const char* option : {"--help", "/?"}) {
            ChildOptions onConsole;
            onConsole.console = Console::Terminal;
            onConsole.environment = {std::string("CHAT_WINE_LOCALE=") + locale};
            // Each option gets a process of its own, since the program exits after printing the
            // help. waitFor is asked for the lines in the order they are printed.
            ChildProcess help({WINE_RUN, WINDOWS_FRAMER, option}, onConsole);
            EXPECT_TRUE(help.waitFor("Использование: framer.exe")) << option << ": " << help.output();
            EXPECT_TRUE(help.waitFor("  -h, --help, /? показать эту справку и выйти")) << help.output();
            EXPECT_EQ(help.waitExit(std::chrono::seconds(60)), 0) << help.output();
        }
        ChildOptions onConsole;
        onConsole.console = Console::Terminal;
        onConsole.errors = Errors::WithOutput;
        onConsole.environment = {std::string("CHAT_WINE_LOCALE=") + locale};
        ChildProcess usage({WINE_RUN, WINDOWS_FRAMER, "-q"}, onConsole);
        EXPECT_TRUE(usage.waitFor("framer.exe: неизвестный ключ '-q' (см. --help)")) << usage.output();
        // Asking for help exits with 0 and an unknown option with 2, both distinct from the 1 of a
        // run that met errors.
        EXPECT_EQ(usage.waitExit(std::chrono::seconds(60)), 2);
    }
}

}   // namespace
