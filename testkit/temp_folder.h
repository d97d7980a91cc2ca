// Temporary folders and whole files, for tests on both systems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes.
class TempFolder {
public:
    // prefix starts the folder's name, so that a folder left behind tells whose it is.
    explicit TempFolder(const std::string& prefix = "test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool made() const { return !path_.empty(); }
    // With forward slashes, also on Windows.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Empty when the file cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path);
// Replaces the file's contents; false when it cannot be written.
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeTextFile(const std::string& path, const std::string& text);
