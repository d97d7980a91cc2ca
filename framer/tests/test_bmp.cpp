/*
 * Helpers that give tests a scratch folder, whole-file reading and writing, random images, a
 * strict reader for 32-bit bitmaps and a way to catch error lines. Problems are mostly handed back
 * as values, such as an empty vector, a marker number or an error text, so the calling test
 * decides what fails. ErrorLines redirects the error stream of the whole process while it lives
 * and resets it to null afterwards, so two of them must not overlap.
 */
#include "test_bmp.h"

#include "error_box.h"

#include "console_text.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace framer_test {

TempDir::TempDir() {
    // A random name, made anew until it is one nobody holds: create_directory is the test.
    std::random_device seed;
    // The clock is mixed in because random_device may give the same sequence in every process on
    // some platforms.
    std::mt19937_64 random(seed() ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("framer-test-" + std::to_string(random() % 1000000000000));
        std::error_code error;
        // create_directory returns false for a folder that already exists, so only the process
        // that made it takes the name. After 100 failures path_ stays empty.
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code keeps the destructor from throwing, for instance when a file
    // in the folder is still open.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Past the end it returns a number that no two bytes can form, so a comparison with an expected
// field fails without a separate length check.
std::uint32_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) return 0xDEADBEEF;
    return bytes[offset] | std::uint32_t(bytes[offset + 1]) << 8;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) return 0xDEADBEEF;
    return le16(bytes, offset) | le16(bytes, offset + 2) << 16;
}

Colour pixelOf(const Image* image, int x, int y) {
    Colour colour = 0xFFFFFFFF;
    readPixel(image, x, y, &colour);
    return colour;
}

// The expected colour after the 14 x 9 region around (x, y) has slid down by steps rows; outside
// the regions it is the icon's own. Rows from steps on show the icon steps rows higher. The rows
// above them take the region's left column, wrapped, or repeat its top row if the bottom row lies
// outside the icon.
Colour slidPixel(const Image* icon, int x, int y, int steps) {
    for (RegionOrigin origin : REGION_ORIGINS) {
        if (x < origin.x || x >= origin.x + 14 || y < origin.y || y >= origin.y + 9) continue;
        int j = y - origin.y;
        if (j >= steps) return pixelOf(icon, x, y - steps);
        bool bottomRowInside = origin.x < icon->width && origin.y + 8 < icon->height;
        if (!bottomRowInside) return pixelOf(icon, x, origin.y);
        // % keeps the sign of a negative number, hence the added 9: row 1 after 3 steps gives -2,
        // then 7, so it shows row 7 of the left column.
        return pixelOf(icon, origin.x, origin.y + ((j - steps) % 9 + 9) % 9);
    }
    return pixelOf(icon, x, y);
}

Colour Frame32::pixel(int x, int y) const {
    // Rows are stored bottom first. In a 48 x 48 frame pixel (0, 0) is at 54 + 47 * 48 * 4 = 9078.
    // Nothing is range-checked here, so look at error first.
    std::size_t at = 54 + (std::size_t(height - 1 - y) * width + x) * 4;
    return colourOf(bytes[at + 2], bytes[at + 1], bytes[at]);
}

// Accepts one layout only: 54 header bytes, then uncompressed 32-bit rows, which need no padding.
// The first mismatch is described in error, and an empty error means that every check passed.
Frame32 readFrame32(const std::string& path) {
    Frame32 frame;
    frame.bytes = readWholeFile(path);
    const std::vector<std::uint8_t>& b = frame.bytes;
    frame.width = int(le32(b, 18));
    frame.height = int(le32(b, 22));
    auto fail = [&](const std::string& what) {
        frame.error = path + ": " + what;
        return frame;
    };
    if (b.size() < 54) return fail("only " + std::to_string(b.size()) + " bytes");
    if (b[0] != 'B' || b[1] != 'M') return fail("no BM signature");
    if (le32(b, 2) != b.size()) return fail("bfSize " + std::to_string(le32(b, 2)) + " for " + std::to_string(b.size()) + " bytes");
    if (le32(b, 10) != 54 || le32(b, 14) != 40) return fail("header sizes");
    if (le16(b, 26) != 1 || le16(b, 28) != 32 || le32(b, 30) != 0)
        return fail("planes " + std::to_string(le16(b, 26)) + ", bits " + std::to_string(le16(b, 28)) +
                    ", compression " + std::to_string(le32(b, 30)));
    if (frame.width <= 0 || frame.height <= 0 || le32(b, 34) != std::uint32_t(frame.width * frame.height * 4) ||
        b.size() != 54 + std::size_t(frame.width) * frame.height * 4)
        return fail("size fields");
    for (std::size_t at = 54 + 3; at < b.size(); at += 4)
        if (b[at] != 0) return fail("fourth byte not 0");
    return frame;
}

ErrorLines::ErrorLines() : stream_(std::tmpfile()) { setErrorBoxStream(stream_); }

ErrorLines::~ErrorLines() {
    // The stream is taken away from the error box before it is closed, so no later report goes to
    // a closed file.
    setErrorBoxStream(nullptr);
    if (stream_) std::fclose(stream_);
}

std::vector<std::string> ErrorLines::lines() const {
    if (!stream_) return {"(no temporary file for the error lines)"};
    std::fflush(stream_);
    std::rewind(stream_);
    std::string text;
    for (int c; (c = std::fgetc(stream_)) != EOF;) text += char(c);
    // Moving back to the end lets later reports append, so lines() can be called again and returns
    // everything since construction.
    std::fseek(stream_, 0, SEEK_END);
    return splitLines(text);
}

std::string consoleLine(const char* utf8) {
    char bytes[512];
    toConsoleText(utf8, bytes, sizeof bytes);
    return bytes;
}

// Text after the last line feed is kept and marked: "a\nb" gives "a" and "b(no line feed)". Empty
// text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "(no line feed)");
    return lines;
}

Image* randomImage(int width, int height, std::uint32_t seed) {
    Image* image = createBlankImage(width, height);
    // The standard fixes the sequence of mt19937, so a seed gives the same numbers on every
    // platform. The mask below keeps the top byte of each colour 0.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) drawHorizontalLine(image, x, y, 1, Colour(random() & 0xFFFFFF));
    return image;
}

}  // namespace framer_test
