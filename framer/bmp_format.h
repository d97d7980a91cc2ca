// The records of a BMP file (file header, info header, colour table entries) and their
// little-endian encoding. Fields are encoded one by one, never by copying a struct, so
// the bytes are the same whatever the compiler's padding and the machine's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t BMP_FILE_HEADER_SIZE = 14;
constexpr std::size_t BMP_INFO_HEADER_SIZE = 40;
constexpr std::size_t BMP_COLOUR_ENTRY_SIZE = 4;   // blue, green, red, reserved
constexpr std::uint16_t BMP_TYPE = 0x4D42;         // "BM"
constexpr std::uint32_t BMP_UNCOMPRESSED = 0;

struct BmpFileHeader {
    std::uint16_t bfType = BMP_TYPE;
    std::uint32_t bfSize = 0;   // whole file in bytes
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;   // where the pixel rows begin
};

struct BmpInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;   // positive: bottom row first
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::int32_t biSizeImage = 0;   // signed: the writer computes it in signed 32 bits
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// Write the record into exactly BMP_FILE_HEADER_SIZE / BMP_INFO_HEADER_SIZE bytes at `out`.
void encodeFileHeader(const BmpFileHeader& header, std::uint8_t* out);
void encodeInfoHeader(const BmpInfoHeader& header, std::uint8_t* out);
