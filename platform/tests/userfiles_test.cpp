// The user's files: new files only, and every byte written is there at once.
#include "temp_folder.h"
#include "userfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads by path and not through the AppendFile, so bytes still held in a buffer of the open file
// would be missing from the result.
std::string fileText(const std::string& path) {
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(UserFilesTest, NewFileOnlyAndEachAppendIsInTheFile) {
    TempFolder folder("user-files-");
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("transcript.txt");

    userfiles::AppendFile* file = nullptr;
    int error = -1;
    ASSERT_EQ(userfiles::createNewFile(path.c_str(), &file, &error), userfiles::CreateOutcome::Created) << error;
    EXPECT_EQ(userfiles::appendBytes(file, "one\n", 4), 0);
    EXPECT_EQ(fileText(path), "one\n") << "in the file at once, while it is still open";
    EXPECT_EQ(userfiles::appendBytes(file, "two\n", 4), 0);
    EXPECT_EQ(userfiles::syncFile(file), 0);
    EXPECT_EQ(fileText(path), "one\ntwo\n");

    // Starts as nullptr so that the check after the call shows that Exists hands out no file, and
    // there is nothing more to close.
    userfiles::AppendFile* second = nullptr;
    EXPECT_EQ(userfiles::createNewFile(path.c_str(), &second, &error), userfiles::CreateOutcome::Exists);
    EXPECT_EQ(second, nullptr);
    userfiles::closeFile(file);
    EXPECT_EQ(fileText(path), "one\ntwo\n") << "an existing file is not touched";

    // The folder "missing" was never made: createNewFile does not make parent folders, and reports
    // Failed here, not Exists.
    EXPECT_EQ(userfiles::createNewFile(folder.file("missing/x.txt").c_str(), &second, &error),
              userfiles::CreateOutcome::Failed);
    EXPECT_NE(error, 0);
}

}   // namespace
