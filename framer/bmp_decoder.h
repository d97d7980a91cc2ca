// Decodes the bytes of a BMP file into an image held at 32 bits per pixel in one plane.
//
// Read: the file header, then an info header of 12 bytes (the oldest layout, 16-bit sizes
// and 3-byte colour entries), 40, 52, 56, 108 or 124 bytes; 1, 4, 8, 16, 24 and 32 bits
// per pixel, uncompressed, with colour masks, or run-length coded (8 and 4 bits); bottom-up
// and top-down rows. An alpha channel is dropped, the colours stay.
//
// Refused: anything else, and every file that does not hold all the pixels its header
// promises (a cut-off file, a run-length stream that stops before its last row), so no
// picture is ever made up of bytes the file does not have.
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>

// A new image, or nullptr when the bytes are not a readable BMP file or the held picture
// would need more than limitBytes bytes.
Image* decodeBmp(const std::uint8_t* data, std::size_t size, std::size_t limitBytes);
