// Runs the framer program itself in a temporary folder, as a user would.
#include "bmp_writer.h"
#include "image.h"
#include "error_lines.h"
#include "expected_pixels.h"
#include "frame_reader.h"
#include "framer_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace framer_test;

namespace {

// The expected standard output of a full run: a space follows the last number too, so it ends in
// "44 " and a line feed.
std::string allFrameNumbers() {
    std::string line;
    for (int n = 1; n <= 44; ++n) line += std::to_string(n) + " ";
    return line + "\n";
}

// The sanitizers' settings pass through; nothing else of the test's environment does,
// so the program runs with no display and no Qt platform chosen unless a test adds one.
std::vector<std::string> environmentWith(std::vector<std::string> extra) {
    // A variable that is not set is left out rather than passed on empty.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) extra.push_back(std::string(name) + "=" + value);
    return extra;
}

// Icon numbers start at 1, so the default 0 leaves none out. A test that supplies its own icon
// must leave out that number, because copy_file fails when the target exists.
void copySampleIcons(const TempFolder& dir, int except = 0) {
    for (int n = 1; n <= 22; ++n)
        if (n != except)
            std::filesystem::copy_file(std::string(FRAMER_SAMPLE_DIR) + "/icon" + std::to_string(n) + ".bmp",
                                       dir.file("icon" + std::to_string(n) + ".bmp"));
}

// Frames 1 to 22 use icons 1 to 22, and frame 23 starts again at icon 1. Taking 1 off before the
// remainder keeps frame 22 at icon 22 instead of 0.
int iconOfFrame(int n) { return (n - 1) % 22 + 1; }

TEST(FramerRun, FramesAreTheIconsWithTheirRegionsSlid) {
    TempFolder dir{"framer-test-"};
    // Indexed by icon number, so entry 0 stays null.
    Image* icons[23] = {};
    for (int n = 1; n <= 22; ++n) {
        // A seed for each icon, 101 to 122, gives different pictures, so a frame made from the
        // wrong icon fails the pixel comparison.
        icons[n] = randomImage(48, 48, std::uint32_t(100 + n));
        saveImageBmp(dir.file("icon" + std::to_string(n) + ".bmp").c_str(), icons[n]);
    }
    std::filesystem::create_directory(dir.file("ready"));

    ProgramRun run = runFramerIn(dir.path(), environmentWith({"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(run.finished) << "stdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, allFrameNumbers());
    EXPECT_EQ(run.err, "");

    // Frame 9 is the first whose regions hold solid lines alone; 22 and 23 lie on either side of
    // the return to icon 1; 44 is the last.
    for (int n : {1, 9, 22, 23, 44}) {
        SCOPED_TRACE("frame " + std::to_string(n) + " from icon " + std::to_string(iconOfFrame(n)));
        Frame32 frame = readFrame32(dir.file("ready/" + std::to_string(n) + ".bmp"));
        ASSERT_EQ(frame.error, "");
        ASSERT_EQ(frame.width, 48);
        ASSERT_EQ(frame.height, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(frame.pixel(x, y), slidPixel(icons[iconOfFrame(n)], x, y, n)) << "pixel " << x << "," << y;
    }
    for (Image* icon : icons) releaseImage(icon);
}

TEST(FramerRun, SampleIconsGiveFortyFourFramesWithoutDisplay) {
    TempFolder dir{"framer-test-"};
    copySampleIcons(dir);
    std::filesystem::create_directory(dir.file("ready"));
    // A 48 x 48 frame has 54 + 48 × 48 × 4 = 9270 bytes, so a tail left from these 50000 would
    // fail the size check in readFrame32.
    writeWholeFile(dir.file("ready/7.bmp"), std::vector<std::uint8_t>(50000, 1));   // replaced, not appended to

    // No QT_QPA_PLATFORM here: the program must manage without a display on its own.
    ProgramRun run = runFramerIn(dir.path(), environmentWith({}));
    ASSERT_TRUE(run.finished) << "stdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, allFrameNumbers());
    EXPECT_EQ(run.err, "");

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("ready"))) {
        (void)entry;
        ++files;
    }
    // Counts whatever is in the folder, so a stray extra file fails the test as well as a missing
    // frame.
    EXPECT_EQ(files, 44);
    for (int n = 1; n <= 44; ++n) {
        Frame32 frame = readFrame32(dir.file("ready/" + std::to_string(n) + ".bmp"));
        EXPECT_EQ(frame.error, "") << "frame " << n;
        EXPECT_EQ(frame.width, 48) << "frame " << n;
        EXPECT_EQ(frame.height, 48) << "frame " << n;
    }
}

TEST(FramerRun, IconOfAnotherSizeGivesFramesOfItsSize) {
    TempFolder dir{"framer-test-"};
    copySampleIcons(dir, 3);
    Image* small = randomImage(30, 20, 9);
    saveImageBmp(dir.file("icon3.bmp").c_str(), small);
    releaseImage(small);
    std::filesystem::create_directory(dir.file("ready"));

    ProgramRun run = runFramerIn(dir.path(), environmentWith({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Both frames come from icon 3, as (25 - 1) % 22 + 1 = 3.
    for (int n : {3, 25}) {
        Frame32 frame = readFrame32(dir.file("ready/" + std::to_string(n) + ".bmp"));
        EXPECT_EQ(frame.error, "");
        EXPECT_EQ(frame.width, 30);
        EXPECT_EQ(frame.height, 20);
    }
}

TEST(FramerRun, MissingIconGivesEmptyFramesReportsAndFailureStatus) {
    TempFolder dir{"framer-test-"};
    copySampleIcons(dir, 5);
    std::filesystem::create_directory(dir.file("ready"));

    ProgramRun run = runFramerIn(dir.path(), environmentWith({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    // A missing icon does not end the run: all 44 numbers are still printed, and the failure shows
    // in the exit status.
    EXPECT_EQ(run.out, allFrameNumbers());
    const std::string about = ": icon5.bmp";   // the icon of frames 5 and 27
    // Each of the two frames reports the icon again, with the same pair of lines that saving a
    // null image gives, here followed by the icon's name.
    EXPECT_EQ(splitLines(run.err), (std::vector<std::string>{NOT_FOUND + about, NO_PIXEL_READ + about,
                                                             NOT_FOUND + about, NO_PIXEL_READ + about}));
    for (int n = 1; n <= 44; ++n) {
        std::vector<std::uint8_t> bytes = readWholeFile(dir.file("ready/" + std::to_string(n) + ".bmp"));
        // These two are the 118-byte empty file, header and colour table alone. readFrame32 would
        // reject them, since their pixel offset is 118 and not 54.
        if (n == 5 || n == 27)
            EXPECT_EQ(bytes.size(), 118u) << "frame " << n;
        else
            EXPECT_EQ(readFrame32(dir.file("ready/" + std::to_string(n) + ".bmp")).error, "");
    }
}

TEST(FramerRun, MissingOutputFolderReportsEveryFrameAndCreatesNothing) {
    TempFolder dir{"framer-test-"};
    copySampleIcons(dir);

    ProgramRun run = runFramerIn(dir.path(), environmentWith({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, allFrameNumbers());
    // Four reports a frame, one for the creation and three for the writes, in frame order: 176
    // lines in all. Comparing the whole list also shows that the run goes on after the first
    // failure.
    std::vector<std::string> expected;
    for (int n = 1; n <= 44; ++n) {
        const std::string about = ": ready/" + std::to_string(n) + ".bmp";
        expected.insert(expected.end(),
                        {NOT_CREATED + about, NOT_WRITTEN + about, NOT_WRITTEN + about, NOT_WRITTEN + about});
    }
    EXPECT_EQ(splitLines(run.err), expected);
    // The output folder has to exist beforehand; the program must not make it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ready")));
}

struct OptionCase {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string outStart;   // what standard output begins with
    std::string err;        // the whole error output
};

TEST(FramerRun, OptionsAndStrayArgumentsEndTheRunBeforeAnyFrameIsWritten) {
    // The messages begin with the program's own file name, so it is taken from the binary's path
    // and not written out here.
    const std::string name = std::filesystem::path(FRAMER_BINARY).filename().string();
    // Help and version end with status 0, refused arguments with 2, which keeps them apart from
    // the 1 of a run that failed on its files.
    const OptionCase cases[] = {
        {{"--help"}, 0, "Использование: " + name + "\n", ""},
        {{"-h"}, 0, "Использование: ", ""},
        {{"--version"}, 0, name + " " + CHAT_VERSION + "\n", ""},
        {{"--frames=10"}, 2, "", name + ": неизвестный ключ '--frames=10' (см. --help)\n"},
        {{"-q"}, 2, "", name + ": неизвестный ключ '-q' (см. --help)\n"},
        {{"icons"}, 2, "", name + ": лишний аргумент 'icons': значки берутся из рабочей папки (см. --help)\n"},
    };
    TempFolder dir{"framer-test-"};
    // With the icons and the output folder in place, a run that ignored its argument would write
    // frames and be caught by the check at the end of the loop.
    copySampleIcons(dir);
    std::filesystem::create_directory(dir.file("ready"));
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        ProgramRun run = runFramerIn(dir.path(), environmentWith({}), 60, c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << run.out;
        // An empty outStart matches the start of any output, so the refused arguments need this
        // check that nothing was printed.
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("ready"))) << "no frame may be written";
    }
}

}   // namespace
