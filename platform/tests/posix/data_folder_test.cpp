// Where the user's data folder is: the XDG base directory rules.
#include "temp_folder.h"
#include "userfiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for the test's life, and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied before the change, because setenv
    // and unsetenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    // Empty when the variable was unset, which differs from set to "": the destructor then unsets
    // it again.
    std::optional<std::string> old_;
};

// The permission bits must be 0700 exactly, so a folder with mode 0755 fails.
bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & 0777) == 0700;
}

TEST(DataFolderTest, XdgDataHomeWhenAbsoluteElseTheHomesLocalShare) {
    TempFolder root("data-folder-");
    ASSERT_TRUE(root.made());
    ScopedEnv home("HOME", root.path().c_str());
    char folder[userfiles::PATH_SIZE];

    {
        ScopedEnv xdg("XDG_DATA_HOME", root.file("xdg/data").c_str());
        ASSERT_EQ(userfiles::dataFolder("lanchat", folder, sizeof folder), 0);
        EXPECT_EQ(std::string(folder), root.file("xdg/data/lanchat"));
        EXPECT_TRUE(isPrivateFolder(folder)) << "missing folders are made for the user alone";
    }
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv xdg("XDG_DATA_HOME", ignored);
        ASSERT_EQ(userfiles::dataFolder("lanchat", folder, sizeof folder), 0);
        EXPECT_EQ(std::string(folder), root.file(".local/share/lanchat")) << (ignored ? ignored : "unset");
    }
    {
        // Hides the temporary home for this block only; its end puts HOME back for the check
        // below.
        ScopedEnv noHome("HOME", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_NE(userfiles::dataFolder("lanchat", folder, sizeof folder), 0);
        EXPECT_STREQ(folder, "");
    }
    // "lanchat" and its terminating zero already fill all 8 bytes, leaving no room for the folders
    // before it.
    char tiny[8];
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_NE(userfiles::dataFolder("lanchat", tiny, sizeof tiny), 0) << "a path that does not fit";
}

TEST(DataFolderTest, AFileInTheWayIsAnError) {
    TempFolder root("data-folder-");
    ASSERT_TRUE(writeTextFile(root.file("lanchat"), "not a folder"));
    ScopedEnv xdg("XDG_DATA_HOME", root.path().c_str());
    char folder[userfiles::PATH_SIZE];
    EXPECT_NE(userfiles::dataFolder("lanchat", folder, sizeof folder), 0);
}

}   // namespace
