#include "bmp_decoder.h"

#include <cstring>

namespace {

constexpr std::uint32_t BMP_RLE8 = 1;
constexpr std::uint32_t BMP_RLE4 = 2;
constexpr std::uint32_t BMP_BITFIELDS = 3;
constexpr std::uint32_t CORE_HEADER_SIZE = 12;     // the oldest layout: 16-bit sizes, 3-byte colours
constexpr std::uint32_t MASKS_AFTER_HEADER = 12;   // red, green, blue masks after a 40-byte header
constexpr std::uint32_t MAX_PALETTE_ENTRIES = 256;

// The bytes of the file, read by bounded little-endian accessors.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;

    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
    std::uint32_t u16(std::size_t at) const { return data[at] | std::uint32_t(data[at + 1]) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// What the headers say of the picture.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;   // rows, always positive
    bool topDown = false;      // the first row in the file is the top row
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelOffset = 0;   // where the pixel data begins
    std::uint32_t masks[3] = {};     // red, green, blue, for 16 and 32 bits
    std::size_t paletteOffset = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteEntrySize = 4;   // blue, green, red (and a reserved byte)
};

// One colour channel of a mask: where it starts and how many bits it has.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Channel channelOf(std::uint32_t mask) {
    Channel channel{mask, 0, 0};
    if (!mask) return channel;
    while (!(mask >> channel.shift & 1)) ++channel.shift;
    while (channel.shift + channel.bits < 32 && (mask >> (channel.shift + channel.bits) & 1)) ++channel.bits;
    return channel;
}

// A channel's value widened (or narrowed) to 8 bits by shifting, as display drivers do.
std::uint8_t channelValue(const Channel& channel, std::uint32_t pixel) {
    if (!channel.mask) return 0;
    std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    return std::uint8_t(channel.bits >= 8 ? value >> (channel.bits - 8) : value << (8 - channel.bits));
}

bool readLayout(const Bytes& file, Layout* layout) {
    if (!file.has(0, 18) || file.data[0] != 'B' || file.data[1] != 'M') return false;
    layout->pixelOffset = file.u32(10);
    std::uint32_t headerSize = file.u32(14);
    std::size_t afterHeader = 14 + std::size_t(headerSize);

    std::uint32_t planes;
    std::uint32_t colourCount = 0;
    if (headerSize == CORE_HEADER_SIZE) {
        if (!file.has(14, CORE_HEADER_SIZE)) return false;
        layout->width = std::int32_t(file.u16(18));
        layout->height = std::int32_t(file.u16(20));
        planes = file.u16(22);
        layout->bitCount = file.u16(24);
        layout->paletteEntrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 || headerSize == 108 ||
               headerSize == 124) {
        if (!file.has(14, headerSize)) return false;
        layout->width = std::int32_t(file.u32(18));
        std::int32_t height = std::int32_t(file.u32(22));
        planes = file.u16(26);
        layout->bitCount = file.u16(28);
        layout->compression = file.u32(30);
        colourCount = file.u32(46);
        if (height == INT32_MIN) return false;
        layout->topDown = height < 0;
        layout->height = height < 0 ? -height : height;
        // The 64-byte layout has codes of its own from 3 on, none of them read here.
        if (headerSize == 64 && layout->compression >= BMP_BITFIELDS) return false;
        if (layout->compression == BMP_BITFIELDS) {
            // A 40-byte header is followed by the three masks; the newer ones hold them.
            std::size_t at = headerSize == 40 ? afterHeader : 54;
            if (!file.has(at, MASKS_AFTER_HEADER)) return false;
            for (int c = 0; c < 3; ++c) layout->masks[c] = file.u32(at + 4 * std::size_t(c));
            if (headerSize == 40) afterHeader += MASKS_AFTER_HEADER;
        }
    } else {
        return false;
    }

    if (planes != 1 || layout->width <= 0 || layout->height <= 0) return false;
    switch (layout->compression) {
    case BMP_UNCOMPRESSED:
        if (layout->bitCount != 1 && layout->bitCount != 4 && layout->bitCount != 8 && layout->bitCount != 16 &&
            layout->bitCount != 24 && layout->bitCount != 32)
            return false;
        if (layout->bitCount == 16) {
            layout->masks[0] = 0x7C00, layout->masks[1] = 0x03E0, layout->masks[2] = 0x001F;
        } else if (layout->bitCount == 32) {
            layout->masks[0] = 0xFF0000, layout->masks[1] = 0xFF00, layout->masks[2] = 0xFF;
        }
        break;
    case BMP_RLE8:
        if (layout->bitCount != 8) return false;
        break;
    case BMP_RLE4:
        if (layout->bitCount != 4) return false;
        break;
    case BMP_BITFIELDS:
        if (layout->bitCount != 16 && layout->bitCount != 32) return false;
        break;
    default:
        return false;
    }

    std::size_t headersEnd = afterHeader;
    if (layout->bitCount <= 8) {
        // A table may list more colours than the depth can index, never more than 256.
        if (colourCount > MAX_PALETTE_ENTRIES) return false;
        layout->paletteEntries = colourCount > 0 ? colourCount : 1u << layout->bitCount;
        layout->paletteOffset = afterHeader;
        headersEnd += std::size_t(layout->paletteEntries) * layout->paletteEntrySize;
        if (headersEnd > file.size) return false;
    }
    // The pixels never overlap the headers: an offset that points into them (often 0,
    // written by tools that leave it to the reader) means the pixels follow at once.
    if (layout->pixelOffset < headersEnd) layout->pixelOffset = std::uint32_t(headersEnd);
    return true;
}

// The picture being filled, with the file's colour table.
struct Target {
    Image* image;
    const Layout* layout;
    const Bytes* file;
    Channel channels[3];

    void setPixel(int x, int fileRow, std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        int y = layout->topDown ? fileRow : layout->height - 1 - fileRow;
        std::uint8_t* pixel = image->pixels + std::size_t(y) * image->rowBytes + 4 * std::size_t(x);
        pixel[0] = blue, pixel[1] = green, pixel[2] = red, pixel[3] = 0;
    }

    // A colour index beyond the table gives black.
    void setIndexed(int x, int fileRow, std::uint32_t index) const {
        if (index >= layout->paletteEntries) return setPixel(x, fileRow, 0, 0, 0);
        const std::uint8_t* entry = file->data + layout->paletteOffset + std::size_t(index) * layout->paletteEntrySize;
        setPixel(x, fileRow, entry[2], entry[1], entry[0]);
    }

    void setMasked(int x, int fileRow, std::uint32_t raw) const {
        setPixel(x, fileRow, channelValue(channels[0], raw), channelValue(channels[1], raw),
                 channelValue(channels[2], raw));
    }
};

bool decodeUncompressed(const Target& target) {
    const Layout& layout = *target.layout;
    const Bytes& file = *target.file;
    std::size_t pixelBytes = (std::size_t(layout.width) * layout.bitCount + 7) / 8;
    std::size_t stride = (pixelBytes + 3) / 4 * 4;
    // Every pixel must be in the file; only the last row's padding may be missing.
    if (!file.has(layout.pixelOffset, stride * std::size_t(layout.height - 1) + pixelBytes)) return false;
    for (int row = 0; row < layout.height; ++row) {
        const std::uint8_t* in = file.data + layout.pixelOffset + stride * std::size_t(row);
        for (int x = 0; x < layout.width; ++x) {
            switch (layout.bitCount) {
            case 1:
                target.setIndexed(x, row, in[x / 8] >> (7 - x % 8) & 0x1);
                break;
            case 4:
                target.setIndexed(x, row, in[x / 2] >> (x % 2 ? 0 : 4) & 0xF);
                break;
            case 8:
                target.setIndexed(x, row, in[x]);
                break;
            case 16:
                target.setMasked(x, row, in[2 * x] | std::uint32_t(in[2 * x + 1]) << 8);
                break;
            case 24:
                target.setPixel(x, row, in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            default: {
                const std::uint8_t* p = in + 4 * std::size_t(x);
                target.setMasked(
                    x, row, p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
                break;
            }
            }
        }
    }
    return true;
}

// Run-length coded rows, bottom row first: pairs of (count, colour index), or 0 and an
// escape: 0 ends the row, 1 ends the picture, 2 moves right and up by the next two
// bytes, 3 and more give that many literal indices (padded to an even byte count).
// Pixels the codes skip keep colour entry 0. The picture is whole once the codes end it
// or have reached the end of its last row; codes that run out before that are a cut-off
// file.
bool decodeRunLength(const Target& target) {
    const Layout& layout = *target.layout;
    const Bytes& file = *target.file;
    bool fourBits = layout.compression == BMP_RLE4;
    for (int row = 0; row < layout.height; ++row)
        for (int x = 0; x < layout.width; ++x) target.setIndexed(x, row, 0);

    // Index n of a byte pair, for 4-bit codes alternately the high and the low nibble.
    auto indexOf = [fourBits](std::uint8_t byte, std::uint32_t n) -> std::uint32_t {
        return fourBits ? (n % 2 ? byte & 0xF : byte >> 4) : byte;
    };
    std::size_t at = layout.pixelOffset;
    std::int64_t x = 0, row = 0;
    while (row < layout.height) {
        if (!file.has(at, 2)) return row == layout.height - 1 && x >= layout.width;
        std::uint8_t count = file.data[at], value = file.data[at + 1];
        at += 2;
        if (count > 0) {
            for (std::uint32_t n = 0; n < count; ++n, ++x)
                if (x < layout.width) target.setIndexed(int(x), int(row), indexOf(value, n));
            continue;
        }
        switch (value) {
        case 0:
            x = 0, ++row;
            break;
        case 1:
            return true;
        case 2:
            if (!file.has(at, 2)) return false;
            x += file.data[at], row += file.data[at + 1];
            at += 2;
            break;
        default: {
            std::size_t bytes = fourBits ? (value + 1u) / 2 : value;
            if (!file.has(at, bytes)) return false;
            for (std::uint32_t n = 0; n < value; ++n, ++x) {
                std::uint8_t byte = file.data[at + (fourBits ? n / 2 : n)];
                if (x < layout.width) target.setIndexed(int(x), int(row), indexOf(byte, n));
            }
            at += bytes + bytes % 2;
            break;
        }
        }
    }
    return true;
}

}   // namespace

Image* decodeBmp(const std::uint8_t* data, std::size_t size, std::size_t limitBytes) {
    Bytes file{data, size};
    Layout layout;
    if (!data || !readLayout(file, &layout)) return nullptr;
    if (std::uint64_t(layout.width) * std::uint64_t(layout.height) * 4 > limitBytes) return nullptr;

    Image* image = createBlankImage(layout.width, layout.height, HELD_BITS_PER_PIXEL);
    if (!image) return nullptr;
    Target target{
        image, &layout, &file, {channelOf(layout.masks[0]), channelOf(layout.masks[1]), channelOf(layout.masks[2])}};
    bool whole = layout.compression == BMP_RLE8 || layout.compression == BMP_RLE4 ? decodeRunLength(target)
                                                                                  : decodeUncompressed(target);
    if (!whole) {
        releaseImage(image);
        return nullptr;
    }
    return image;
}
