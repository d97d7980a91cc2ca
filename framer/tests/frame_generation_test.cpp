/*
 * Checks slideFrame in memory: a random icon is copied, the copy is slid, and its pixels are
 * compared with values derived from the untouched icon. One test uses colours that make the result
 * obvious, the other relies on slidPixel for icons that cut regions off.
 */
#include "frame_generation.h"

#include "image.h"
#include "expected_pixels.h"

#include <gtest/gtest.h>

#include <string>

using namespace framer_test;

namespace {

// The icon must stay as it was, because the expected colours are read from it after the slide.
Image* copyOf(const Image* image) {
    Image* copy = createBlankImage(image->width, image->height);
    copyBlock(copy, 0, 0, image->width, image->height, image, 0, 0);
    return copy;
}

TEST(SlideFrame, RegionWithOneColouredLeftColumnBecomesThatColour) {
    const Colour columnColours[] = {colourOf(200, 10, 10), colourOf(10, 200, 10), colourOf(10, 10, 200),
                                    colourOf(90, 90, 90)};
    // From 9 steps on, no row of the icon's region is left and all 9 rows are solid lines. At 8
    // steps row 8 would still show the old top row.
    for (int steps : {9, 10, 17, 44}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        Image* icon = randomImage(48, 48, 11);
        for (int r = 0; r < REGION_COUNT; ++r)
            for (int row = 0; row < 9; ++row)
                drawHorizontalLine(icon, REGION_ORIGINS[r].x, REGION_ORIGINS[r].y + row, 1, columnColours[r]);
        Image* frame = copyOf(icon);
        slideFrame(frame, steps);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                Colour expected = pixelOf(icon, x, y);
                for (int r = 0; r < REGION_COUNT; ++r)
                    if (x >= REGION_ORIGINS[r].x && x < REGION_ORIGINS[r].x + 14 && y >= REGION_ORIGINS[r].y &&
                        y < REGION_ORIGINS[r].y + 9)
                        expected = columnColours[r];
                ASSERT_EQ(pixelOf(frame, x, y), expected) << "pixel " << x << "," << y;
            }
        releaseImage(frame);
        releaseImage(icon);
    }
}

// In an icon too small for the regions, the part of a region inside it slides as usual
// when its bottom row is inside too; otherwise no line comes in (see slidPixel).
TEST(SlideFrame, SmallIconSlidesOnlyWhatLiesInside) {
    // 20 x 10 just holds the first region, whose bottom row is y = 9; 14 x 9 misses that row. 46 x
    // 43 cuts off the last column (x = 46) of the right regions and the bottom row (y = 43) of the
    // lower ones.
    const struct { int width, height; } sizes[] = {{1, 1}, {10, 5}, {20, 10}, {40, 40}, {46, 43}, {14, 9}};
    for (auto size : sizes) {
        for (int steps : {1, 5, 12}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                         std::to_string(steps) + " steps");
            Image* icon = randomImage(size.width, size.height, 5);
            Image* frame = copyOf(icon);
            slideFrame(frame, steps);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(pixelOf(frame, x, y), slidPixel(icon, x, y, steps)) << "pixel " << x << "," << y;
            releaseImage(frame);
            releaseImage(icon);
        }
    }
}

}   // namespace
