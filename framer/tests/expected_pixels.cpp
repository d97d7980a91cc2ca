/*
 * Works out the expected pixels of a slid icon by formula, one pixel at a time, and makes
 * repeatable random icons to try it on.
 */
#include "expected_pixels.h"

#include <random>

namespace framer_test {

Colour pixelOf(const Image* image, int x, int y) {
    Colour colour = 0xFFFFFFFF;
    readPixel(image, x, y, &colour);
    return colour;
}

Colour slidPixel(const Image* icon, int x, int y, int steps) {
    for (RegionOrigin origin : REGION_ORIGINS) {
        if (x < origin.x || x >= origin.x + 14 || y < origin.y || y >= origin.y + 9) continue;
        int j = y - origin.y;
        if (j >= steps) return pixelOf(icon, x, y - steps);
        bool bottomRowInside = origin.x < icon->width && origin.y + 8 < icon->height;
        if (!bottomRowInside) return pixelOf(icon, x, origin.y);
        // The remainder of a negative number is negative in C++, hence the + 9: for j = 0 and 12
        // steps, -12 % 9 = -3 becomes row 6.
        return pixelOf(icon, origin.x, origin.y + ((j - steps) % 9 + 9) % 9);
    }
    return pixelOf(icon, x, y);
}

Image* randomImage(int width, int height, std::uint32_t seed) {
    Image* image = createBlankImage(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) drawHorizontalLine(image, x, y, 1, random() & 0xFFFFFF);
    return image;
}

}   // namespace framer_test
