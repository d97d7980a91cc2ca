// Test images, and what a frame must hold, worked out from its icon's own pixels
// rather than with the tool's code.
#pragma once

#include "image.h"

#include <cstdint>

namespace framer_test {

// The colour of pixel (x, y), or 0xFFFFFFFF when it cannot be read.
Colour pixelOf(const Image* image, int x, int y);

// What pixel (x, y) of `icon` holds after `steps` slide steps. Row j of a region
// (j = 0 at its top) is the icon's row j - steps of the region when j >= steps, else
// a solid line in the colour of the leftmost pixel of the icon's row (j - steps) mod 9.
// A region whose bottom row lies outside a small icon gets no lines: its rows above
// j = steps keep copies of its top row.
Colour slidPixel(const Image* icon, int x, int y, int steps);

struct RegionOrigin {
    int x, y;
};
inline constexpr RegionOrigin REGION_ORIGINS[] = {{1, 1}, {33, 1}, {1, 35}, {33, 35}};

// A 32-bit image of random colours (fourth bytes 0).
Image* randomImage(int width, int height, std::uint32_t seed);

}   // namespace framer_test
