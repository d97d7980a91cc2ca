/*
 * Holds pictures in heap memory and reads, copies, draws on and exports their pixels. rawPixel and
 * setRawPixel deal in the stored bits at a position, while colourOfRaw and rawOfColour translate
 * between those bits and a Colour, through the colour table at 8 bits and below. None of these
 * helpers checks coordinates or depth, so the public functions that reach pixels first test the
 * image with hasPixelAccess and clip to its bounds. An Image owns its pixel buffer and colour
 * table from createBlankImage until releaseImage, and nothing is remembered between calls.
 */
#include "image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Larger images are refused rather than risking sizes that overflow.
constexpr std::int64_t MAX_IMAGE_BYTES = std::int64_t(1) << 30;

// createBlankImage accepts other depths too, such as 2 or 5; an image like that can exist, but the
// pixel functions turn it down through this test.
bool isPixelDepth(std::uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Pixels can be read and set only in the six depths of one plane.
bool hasPixelAccess(const Image* image) {
    return image && image->pixels && image->planes == 1 && isPixelDepth(image->bitsPerPixel);
}

// The caller must have clipped x and y. The result is a table index at 8 bits and below, a 5-5-5
// word at 16, and a value with blue in the low byte at 24 and 32.
std::uint32_t rawPixel(const Image* image, int x, int y) {
    const std::uint8_t* row = image->pixels + std::size_t(y) * image->rowBytes;
    switch (image->bitsPerPixel) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down by 7 -
        // 2 = 5.
        return (row[x / 8] >> (7 - x % 8)) & 0x1;
    case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8:
        return row[x];
    case 16:
        return row[2 * x] | std::uint32_t(row[2 * x + 1]) << 8;
    case 24:
        return row[3 * x] | std::uint32_t(row[3 * x + 1]) << 8 | std::uint32_t(row[3 * x + 2]) << 16;
    default:
        // The fourth byte is left out, so 24 and 32 bits give the same form and colourOfRaw can
        // treat them alike.
        return row[4 * x] | std::uint32_t(row[4 * x + 1]) << 8 | std::uint32_t(row[4 * x + 2]) << 16;
    }
}

void setRawPixel(Image* image, int x, int y, std::uint32_t value) {
    std::uint8_t* row = image->pixels + std::size_t(y) * image->rowBytes;
    switch (image->bitsPerPixel) {
    case 1: {
        std::uint8_t bit = std::uint8_t(0x80 >> (x % 8));
        row[x / 8] = std::uint8_t(value ? row[x / 8] | bit : row[x / 8] & ~bit);
        break;
    }
    case 4: {
        int shift = x % 2 ? 0 : 4;
        // The other pixel in the byte must survive: x = 3 is the low half of byte 1, so the mask
        // 0xF0 keeps x = 2.
        row[x / 2] = std::uint8_t((row[x / 2] & ~(0xF << shift)) | (value & 0xF) << shift);
        break;
    }
    case 8:
        row[x] = std::uint8_t(value);
        break;
    case 16:
        row[2 * x] = std::uint8_t(value);
        row[2 * x + 1] = std::uint8_t(value >> 8);
        break;
    case 24:
        row[3 * x] = std::uint8_t(value);
        row[3 * x + 1] = std::uint8_t(value >> 8);
        row[3 * x + 2] = std::uint8_t(value >> 16);
        break;
    default:
        row[4 * x] = std::uint8_t(value);
        row[4 * x + 1] = std::uint8_t(value >> 8);
        row[4 * x + 2] = std::uint8_t(value >> 16);
        row[4 * x + 3] = 0;   // held pictures keep the fourth byte 0
        break;
    }
}

std::uint8_t red(Colour c) { return std::uint8_t(c); }
std::uint8_t green(Colour c) { return std::uint8_t(c >> 8); }
std::uint8_t blue(Colour c) { return std::uint8_t(c >> 16); }

Colour tableColour(const Image* image, std::uint32_t index) {
    if (index >= image->colourCount) return 0;
    const std::uint8_t* entry = image->colourTable + index * BMP_COLOUR_ENTRY_SIZE;
    return colourOf(entry[2], entry[1], entry[0]);
}

// Compares squared distances in red, green and blue; the largest, 3 × 255² = 195075, fits a long
// of 32 bits.
std::uint32_t nearestTableIndex(const Image* image, Colour colour) {
    std::uint32_t best = 0;
    long bestDistance = -1;
    for (std::uint32_t i = 0; i < image->colourCount; ++i) {
        Colour entry = tableColour(image, i);
        long dr = long(red(entry)) - red(colour), dg = long(green(entry)) - green(colour),
             db = long(blue(entry)) - blue(colour);
        long distance = dr * dr + dg * dg + db * db;
        // A negative bestDistance means no entry has been seen yet. The strict comparison lets the
        // lowest index win a tie, as in a table that is still all black.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// 16-bit pixels are 5 bits each of red, green and blue (blue lowest), as in BMP files;
// widened by shifting, as the display drivers and Qt's decoder do.
Colour colourOf555(std::uint32_t raw) {
    // The low three bits stay 0, so full intensity 31 becomes 248, not 255; rawOf555 turns 248
    // back into 31.
    auto widen = [](std::uint32_t five) { return std::uint8_t(five << 3); };
    return colourOf(widen(raw >> 10 & 0x1F), widen(raw >> 5 & 0x1F), widen(raw & 0x1F));
}

std::uint32_t rawOf555(Colour c) {
    return std::uint32_t(red(c) >> 3) << 10 | std::uint32_t(green(c) >> 3) << 5 | blue(c) >> 3;
}

Colour colourOfRaw(const Image* image, std::uint32_t raw) {
    if (image->bitsPerPixel <= 8) return tableColour(image, raw);
    if (image->bitsPerPixel == 16) return colourOf555(raw);
    return colourOf(std::uint8_t(raw >> 16), std::uint8_t(raw >> 8), std::uint8_t(raw));
}

std::uint32_t rawOfColour(const Image* image, Colour colour) {
    if (image->bitsPerPixel <= 8) return nearestTableIndex(image, colour);
    if (image->bitsPerPixel == 16) return rawOf555(colour);
    return std::uint32_t(blue(colour)) | std::uint32_t(green(colour)) << 8 | std::uint32_t(red(colour)) << 16;
}

}   // namespace

Image* createBlankImage(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel, std::uint16_t planes) {
    if (width <= 0 || height <= 0 || bitsPerPixel == 0 || bitsPerPixel > 32 || planes == 0 || planes > 32)
        return nullptr;
    // Computed in 64 bits: even the largest width with 32 planes of 32 bits stays below 2^41.
    std::int64_t rowBits = std::int64_t(width) * planes * bitsPerPixel;
    // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 units,
    // 12 bytes.
    std::int64_t rowBytes = (rowBits + 31) / 32 * 4;
    // Dividing the limit by the height tests the total size without forming the product.
    if (rowBytes > MAX_IMAGE_BYTES / height) return nullptr;

    Image* image = new (std::nothrow) Image{};
    if (!image) return nullptr;
    image->width = width;
    image->height = height;
    image->planes = planes;
    image->bitsPerPixel = bitsPerPixel;
    image->rowBytes = std::size_t(rowBytes);
    image->pixels = static_cast<std::uint8_t*>(std::calloc(std::size_t(height), image->rowBytes));
    if (bitsPerPixel <= 8) {
        image->colourCount = 1u << bitsPerPixel;
        image->colourTable = static_cast<std::uint8_t*>(std::calloc(image->colourCount, BMP_COLOUR_ENTRY_SIZE));
    }
    if (!image->pixels || (bitsPerPixel <= 8 && !image->colourTable)) {
        // Either allocation may have failed; releaseImage copes because free accepts the null one.
        releaseImage(image);
        return nullptr;
    }
    return image;
}

void releaseImage(Image* image) {
    if (!image) return;
    std::free(image->pixels);
    std::free(image->colourTable);
    delete image;
}

bool setTableColour(Image* image, std::uint32_t index, Colour colour) {
    if (!image || index >= image->colourCount) return false;
    std::uint8_t* entry = image->colourTable + index * BMP_COLOUR_ENTRY_SIZE;
    entry[0] = blue(colour);
    entry[1] = green(colour);
    entry[2] = red(colour);
    entry[3] = 0;
    return true;
}

bool copyBlock(Image* dest, int xDest, int yDest, int width, int height, const Image* src, int xSrc, int ySrc) {
    // Raw values are copied without conversion, so the depths must match; colour tables are
    // neither compared nor copied.
    if (!hasPixelAccess(dest) || !hasPixelAccess(src) || dest->bitsPerPixel != src->bitsPerPixel) return false;
    // The block's columns k and rows l that lie inside both images.
    std::int64_t kFirst = std::max<std::int64_t>({0, -std::int64_t(xSrc), -std::int64_t(xDest)});
    // A block 14 wide sent to column 33 of an image 40 wide ends at column offset min(14, 40 - 33)
    // = 7.
    std::int64_t kEnd = std::min<std::int64_t>(
        {width, std::int64_t(src->width) - xSrc, std::int64_t(dest->width) - xDest});
    std::int64_t lFirst = std::max<std::int64_t>({0, -std::int64_t(ySrc), -std::int64_t(yDest)});
    std::int64_t lEnd = std::min<std::int64_t>(
        {height, std::int64_t(src->height) - ySrc, std::int64_t(dest->height) - yDest});
    // A block wholly outside either image counts as success with nothing to copy.
    if (kFirst >= kEnd || lFirst >= lEnd) return true;

    // Within one image, walk away from the overlap so that no pixel is read after it was written.
    bool rowsUp = src == dest && yDest > ySrc;
    // Matters only below 8 bits, where pixels are moved one at a time; memmove handles overlap
    // within a row by itself.
    bool columnsLeft = src == dest && xDest > xSrc;
    for (std::int64_t n = 0; n < lEnd - lFirst; ++n) {
        std::int64_t l = rowsUp ? lEnd - 1 - n : lFirst + n;
        int sy = int(ySrc + l), dy = int(yDest + l);
        if (src->bitsPerPixel >= 8) {
            std::size_t bytesPerPixel = src->bitsPerPixel / 8;
            std::memmove(dest->pixels + std::size_t(dy) * dest->rowBytes + std::size_t(xDest + kFirst) * bytesPerPixel,
                         src->pixels + std::size_t(sy) * src->rowBytes + std::size_t(xSrc + kFirst) * bytesPerPixel,
                         std::size_t(kEnd - kFirst) * bytesPerPixel);
            continue;
        }
        for (std::int64_t m = 0; m < kEnd - kFirst; ++m) {
            std::int64_t k = columnsLeft ? kEnd - 1 - m : kFirst + m;
            setRawPixel(dest, int(xDest + k), dy, rawPixel(src, int(xSrc + k), sy));
        }
    }
    return true;
}

bool readPixel(const Image* image, int x, int y, Colour* colour) {
    if (!hasPixelAccess(image) || x < 0 || y < 0 || x >= image->width || y >= image->height) return false;
    *colour = colourOfRaw(image, rawPixel(image, x, y));
    return true;
}

void drawHorizontalLine(Image* image, int x, int y, int length, Colour colour) {
    if (!hasPixelAccess(image) || y < 0 || y >= image->height || length <= 0) return;
    // Starting at x = -3 with length 5 leaves columns 0 and 1. A line entirely off the image gives
    // end <= first, and the loop does not run.
    std::int64_t first = std::max<std::int64_t>(x, 0);
    std::int64_t end = std::min<std::int64_t>(std::int64_t(x) + length, image->width);
    // Converted once before the loop, since at 8 bits and below this searches the whole colour
    // table.
    std::uint32_t raw = rawOfColour(image, colour);
    for (std::int64_t column = first; column < end; ++column) setRawPixel(image, int(column), y, raw);
}

int readPixelRows(const Image* image, const BmpInfoHeader& format, std::uint8_t* buffer, std::size_t bufferSize,
                  unsigned lineCount, std::uint8_t* colourTable, std::size_t tableBytes) {
    if (!hasPixelAccess(image) || !buffer || format.biPlanes != 1 || format.biBitCount != image->bitsPerPixel ||
        format.biCompression != BMP_UNCOMPRESSED || format.biWidth != image->width || format.biHeight != image->height)
        return 0;
    // Memory rows are padded to 4 bytes already, exactly as the file's rows are.
    std::size_t lines = std::min<std::size_t>(lineCount, std::size_t(image->height));
    // Only whole rows are delivered: a 100-byte buffer with 56-byte rows takes one.
    lines = std::min(lines, bufferSize / image->rowBytes);
    for (std::size_t line = 0; line < lines; ++line) {
        const std::uint8_t* row = image->pixels + (std::size_t(image->height) - 1 - line) * image->rowBytes;
        std::memcpy(buffer + line * image->rowBytes, row, image->rowBytes);
    }
    if (image->bitsPerPixel <= 8 && colourTable) {
        // A short table buffer gets just the leading entries, and the return value does not show
        // the cut.
        std::size_t tableSize = std::min(tableBytes, std::size_t(image->colourCount) * BMP_COLOUR_ENTRY_SIZE);
        std::memcpy(colourTable, image->colourTable, tableSize);
    }
    return int(lines);
}
