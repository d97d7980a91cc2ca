// Names that are not regular files: a FIFO, a folder, a device. Reading or writing one
// must neither wait for a peer nor send a frame where no file keeps it.
#include "bmp_writer.h"
#include "image.h"
#include "image_loader.h"
#include "error_lines.h"
#include "expected_pixels.h"
#include "frame_reader.h"
#include "framer_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace framer_test;

namespace {

bool isFifo(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A FIFO without a writer would block an ordinary open for ever.
TEST(NonRegularFiles, IconThatIsNoRegularFileIsNoImage) {
    TempFolder dir{"framer-test-"};
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.bmp"));
    for (const std::string& path : {dir.file("fifo.bmp"), dir.file("folder.bmp"), std::string("/dev/zero")})
        EXPECT_EQ(loadBmpImage(path.c_str()), nullptr) << path;
}

TEST(NonRegularFiles, FrameOntoNoRegularFileIsACreateError) {
    TempFolder dir{"framer-test-"};
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.bmp"));
    Image* image = randomImage(48, 48, 1);
    for (const char* name : {"fifo.bmp", "folder.bmp"}) {
        ErrorLines errors;
        const std::string path = dir.file(name), about = ": " + path;
        saveImageBmp(path.c_str(), image);
        EXPECT_EQ(errors.lines(), (std::vector<std::string>{NOT_CREATED + about, NOT_WRITTEN + about,
                                                            NOT_WRITTEN + about, NOT_WRITTEN + about}))
            << name;
    }
    releaseImage(image);
    EXPECT_TRUE(isFifo(dir.file("fifo.bmp")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.bmp")));
}

// The whole run: a cut-off icon and a FIFO icon give empty frames, a FIFO and a folder
// under frame names give create errors, and every other frame is written.
TEST(NonRegularFiles, RunGoesOnPastThemAndReportsEach) {
    TempFolder dir{"framer-test-"};
    for (int n = 1; n <= 22; ++n) {
        std::string name = "icon" + std::to_string(n) + ".bmp";
        if (n == 4) continue;
        std::filesystem::copy_file(std::string(FRAMER_SAMPLE_DIR) + "/" + name, dir.file(name));
    }
    std::vector<std::uint8_t> cut = readWholeFile(dir.file("icon2.bmp"));
    cut.resize(cut.size() - 200);
    writeWholeFile(dir.file("icon2.bmp"), cut);
    ASSERT_EQ(::mkfifo(dir.file("icon4.bmp").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("ready/3.bmp"));
    ASSERT_EQ(::mkfifo(dir.file("ready/8.bmp").c_str(), 0600), 0);

    ProgramRun run = runFramerIn(dir.path(), {}, 30);
    ASSERT_TRUE(run.finished) << "stdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_EQ(run.exitStatus, 1);
    auto noImage = [](const std::string& icon) {
        return std::vector<std::string>{NOT_FOUND + ": " + icon, NO_PIXEL_READ + ": " + icon};
    };
    auto notCreated = [](const std::string& frame) {
        const std::string about = ": " + frame;
        return std::vector<std::string>{NOT_CREATED + about, NOT_WRITTEN + about, NOT_WRITTEN + about,
                                        NOT_WRITTEN + about};
    };
    std::vector<std::string> expected;
    for (const std::vector<std::string>& part : {noImage("icon2.bmp"), notCreated("ready/3.bmp"), noImage("icon4.bmp"),
                                                 notCreated("ready/8.bmp"), noImage("icon2.bmp"), noImage("icon4.bmp")})
        expected.insert(expected.end(), part.begin(), part.end());   // frames 2, 3, 4, 8, 24, 26
    EXPECT_EQ(splitLines(run.err), expected);
    for (int n = 1; n <= 44; ++n) {
        std::string frame = dir.file("ready/" + std::to_string(n) + ".bmp");
        if (n == 3 || n == 8) continue;
        if (n == 2 || n == 4 || n == 24 || n == 26)
            EXPECT_EQ(readWholeFile(frame).size(), 118u) << "frame " << n;
        else
            EXPECT_EQ(readFrame32(frame).error, "") << "frame " << n;
    }
    EXPECT_TRUE(isFifo(dir.file("ready/8.bmp")));
}

}   // namespace
