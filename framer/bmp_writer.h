// Writes an image held in memory as an uncompressed BMP file: the 14-byte file header,
// the 40-byte info header, a colour table for depths below 24 bits, and the pixel rows
// bottom row first, each padded to a multiple of 4 bytes.
//
// Failures are reported with reportError and the writer goes on with its next step;
// the caller is not told.
#pragma once

#include "bmp_format.h"
#include "image.h"

#include <cstddef>
#include <cstdint>

// The info block: the header fields, and the bytes written to the file after the file
// header (the encoded header, then room for 2^cClrBits colour entries below 24 bits).
struct BmpInfoBlock {
    BmpInfoHeader bmiHeader;
    std::uint8_t* bytes = nullptr;   // zero-filled, `size` bytes
    std::size_t size = 0;            // BMP_INFO_HEADER_SIZE + 4 × colour entries

    std::uint8_t* colourTable() const { return bytes + BMP_INFO_HEADER_SIZE; }
    std::size_t colourTableBytes() const { return size - BMP_INFO_HEADER_SIZE; }
};

// planes × bitsPerPixel, kept to 16 bits, rounded up to 1, 4, 8, 16, 24 or 32 (0 gives 4).
std::uint16_t roundedColourDepth(std::uint16_t planes, std::uint16_t bitsPerPixel);

// A new info block describing `image` (an all-zero description, after a report, when
// there is no image), or nullptr when memory runs out. Release it with releaseBitmapInfo.
BmpInfoBlock* createBitmapInfoStruct(const Image* image);
void releaseBitmapInfo(BmpInfoBlock* info);

// Writes `image` to the file `address`, replacing an existing file; creates no folders.
// The image is left as it was.
void saveImageBmp(const char* address, const Image* image);
