/*
 * Makes randomly named folders that are removed with their object, and reads and writes whole
 * files in binary mode, so that no line end is translated on the way.
 */
#include "temp_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

TempFolder::TempFolder(const std::string& prefix) {
    // A random name, made anew until it is one nobody holds: create_directory is the test.
    std::random_device seed;
    // The clock is mixed in because random_device may repeat its values from run to run on some
    // implementations.
    std::mt19937_64 random(seed() ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && path_.empty() && !error; ++attempt) {
        std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000000000));
        // A folder that already exists gives false without an error, so another name is tried. A
        // real error ends the loop and leaves path_ empty.
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code, since a destructor must not throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing first brings out write errors still hidden in the buffer; a failed open shows here
    // too.
    return static_cast<bool>(out.flush());
}

bool writeTextFile(const std::string& path, const std::string& text) {
    return writeWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
