// Loads a BMP file (any common variant: 1 to 32 bits, colour tables, masks, run-length
// coding, top-down rows, newer headers) into a new image held at 32 bits per pixel in
// one plane, whatever the depth of the file. Returns nullptr, without any message, when
// it cannot be loaded: missing, not a regular file, not a BMP file, or short of pixels.
#pragma once

#include "image.h"

#include <cstddef>

Image* loadBmpImage(const char* path);

// Pictures that would need more memory than this to hold are refused.
constexpr int LOAD_LIMIT_MB = 64;

// The same from the bytes of a file already in memory, with a limit of its own.
Image* loadBmpImageFromBytes(const void* data, std::size_t size, int limitMb = LOAD_LIMIT_MB);
