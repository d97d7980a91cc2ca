// Helpers for the framer tests: temporary folders, whole files, little-endian fields,
// a reader of the 32-bit BMP files the tool writes (independent of the tool's own
// code), the error lines of a test, and running the framer program.
#pragma once

#include "image.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace framer_test {

// A UTF-8 text in the bytes the tool writes to the console.
std::string consoleLine(const char* utf8);

// The error lines the tool writes.
inline const std::string NOT_FOUND = consoleLine("Ошибка! Не найден обьект");
inline const std::string NO_PIXEL_READ = consoleLine("Ошибка! Пустой GetDIBits");
inline const std::string NOT_CREATED = consoleLine("Ошибка! Не удается создать файл");
inline const std::string NOT_WRITTEN = consoleLine("Ошибка! Не удается вписать в файл");

// The colour of pixel (x, y), or 0xFFFFFFFF when it cannot be read.
Colour pixelOf(const Image* image, int x, int y);

// What pixel (x, y) of `icon` holds after `steps` slide steps, worked out from the icon's
// own pixels. Row j of a region (j = 0 at its top) is the icon's row j - steps of the
// region when j >= steps, else a solid line in the colour of the leftmost pixel of the
// icon's row (j - steps) mod 9. A region whose bottom row lies outside a small icon gets
// no lines: its rows above j = steps keep copies of its top row.
Colour slidPixel(const Image* icon, int x, int y, int steps);

struct RegionOrigin { int x, y; };
inline constexpr RegionOrigin REGION_ORIGINS[] = {{1, 1}, {33, 1}, {1, 35}, {33, 35}};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool fileExists(const std::string& path);

std::uint32_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

// A 32-bit uncompressed bottom-up BMP file as the tool writes it; `error` says what is wrong.
struct Frame32 {
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    Colour pixel(int x, int y) const;   // (0, 0) is the top-left pixel
};
Frame32 readFrame32(const std::string& path);

// The error lines written while it lives (the tool's reports go to a temporary file).
class ErrorLines {
public:
    ErrorLines();
    ~ErrorLines();
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;
    std::vector<std::string> lines() const;

private:
    std::FILE* stream_;
};

std::vector<std::string> splitLines(const std::string& text);

// A 32-bit image of random colours (fourth bytes 0).
Image* randomImage(int width, int height, std::uint32_t seed);

struct ProgramRun {
    bool finished = false;   // false: killed at the deadline
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs the framer program in `folder` with only the variables in `environment`
// (each "NAME=value"; on Windows the program keeps the test's own environment, which a
// Windows program needs) and the given arguments, waiting at most `seconds`. Line ends
// come back as "\n".
ProgramRun runFramerIn(const std::string& folder, const std::vector<std::string>& environment,
                       int seconds = 60, const std::vector<std::string>& arguments = {});

// The same for any program (POSIX only): command[0] is its path, the rest its arguments.
ProgramRun runProgramIn(const std::string& folder, const std::vector<std::string>& command,
                        const std::vector<std::string>& environment, int seconds);

}  // namespace framer_test
