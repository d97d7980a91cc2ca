// A reader of the 32-bit BMP files the tool writes, independent of the tool's own
// code, and the little-endian fields of any BMP file.
#pragma once

#include "image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framer_test {

// The field at offset, or 0xDEADBEEF when the bytes end before it.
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

}   // namespace framer_test
