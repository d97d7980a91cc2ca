// Images held in memory: the record, a blank image of a size, block copy, pixel read,
// one-pixel horizontal lines, and delivery of the pixel rows in the layout of a BMP file.
//
// Every operation is clipped to the image: nothing outside an image is read or written,
// so regions that reach past a small image touch only the part that lies inside it.
#pragma once

#include "bmp_format.h"

#include <cstddef>
#include <cstdint>

// A colour as 0x00BBGGRR: red in the low byte.
using Colour = std::uint32_t;

constexpr Colour colourOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Colour(red) | Colour(green) << 8 | Colour(blue) << 16;
}

// The depth a picture is held in once it has been loaded: 32 bits per pixel, one plane,
// bytes blue, green, red and a fourth byte that is always 0.
constexpr std::uint16_t HELD_BITS_PER_PIXEL = 32;

struct Image {
    std::int32_t width = 0;    // pixels
    std::int32_t height = 0;   // rows
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 0;        // of one plane
    std::size_t rowBytes = 0;              // one row in memory, top row first, padded to 4 bytes
    std::uint8_t* pixels = nullptr;        // height × rowBytes bytes
    std::uint32_t colourCount = 0;         // entries of colourTable (depths of 8 and below)
    std::uint8_t* colourTable = nullptr;   // colourCount entries of blue, green, red, 0
};

// A new image of width × height pixels cleared to 0 (black, or colour entry 0), or
// nullptr when the size or depth is unusable or memory runs out. Depths of 8 bits
// and below get a colour table of 2^depth entries, all black until set.
Image* createBlankImage(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel = HELD_BITS_PER_PIXEL,
                        std::uint16_t planes = 1);

// Releases the image and everything it holds; nullptr is accepted and does nothing.
void releaseImage(Image* image);

// Sets colour table entry `index` of an image of 8 bits or less; false when there is none.
bool setTableColour(Image* image, std::uint32_t index, Colour colour);

// Copies the width × height block whose top-left pixel is (xSrc, ySrc) in src to
// (xDest, yDest) in dest. Only pixels that lie inside both images are copied. Both images
// must hold the same depth in one plane; returns false when they do not (nothing copied).
bool copyBlock(Image* dest, int xDest, int yDest, int width, int height, const Image* src, int xSrc, int ySrc);

// The colour of pixel (x, y) into *colour; false (and *colour untouched) when the pixel
// lies outside the image or the image is not one the layer can read.
bool readPixel(const Image* image, int x, int y, Colour* colour);

// Sets the `length` pixels of row y from column x on to `colour` (a colour table's
// nearest entry at 8 bits and below).
void drawHorizontalLine(Image* image, int x, int y, int length, Colour colour);

// Delivers the image's rows in the form `format` names: bottom row first, each row
// padded to a multiple of 4 bytes, at most `lineCount` rows into `buffer` (bufferSize
// bytes, never more). For depths of 8 bits and below the image's colours go into
// `colourTable` (at most tableBytes bytes). The format must describe the image as it is
// held (same width, height and depth, one plane, uncompressed). Returns the number of
// rows delivered, 0 when the image cannot be delivered in that format.
int readPixelRows(const Image* image, const BmpInfoHeader& format, std::uint8_t* buffer, std::size_t bufferSize,
                  unsigned lineCount, std::uint8_t* colourTable, std::size_t tableBytes);
