/*
 * Decodes little-endian fields and checks a whole 32-bit BMP file against the layout expected of a
 * frame. readFrame32 stops at the first mismatch and describes it in `error`, so callers check
 * that before they trust the size or call pixel().
 */
#include "frame_reader.h"

#include "temp_folder.h"

namespace framer_test {

std::uint32_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) return 0xDEADBEEF;
    return bytes[offset] | std::uint32_t(bytes[offset + 1]) << 8;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) return 0xDEADBEEF;
    return le16(bytes, offset) | le16(bytes, offset + 2) << 16;
}

Colour Frame32::pixel(int x, int y) const {
    // Rows are stored bottom first and need no padding at 4 bytes a pixel. In a 48 x 48 frame, (0,
    // 0) is at 54 + 47 × 48 × 4 = 9078. Nothing checks the range here.
    std::size_t at = 54 + (std::size_t(height - 1 - y) * width + x) * 4;
    return colourOf(bytes[at + 2], bytes[at + 1], bytes[at]);
}

Frame32 readFrame32(const std::string& path) {
    Frame32 frame;
    frame.bytes = readWholeFile(path);
    const std::vector<std::uint8_t>& b = frame.bytes;
    // In a file too short for these fields the numbers are meaningless, but the length check below
    // then sets `error`.
    frame.width = int(le32(b, 18));
    frame.height = int(le32(b, 22));
    auto fail = [&](const std::string& what) {
        frame.error = path + ": " + what;
        return frame;
    };
    if (b.size() < 54) return fail("only " + std::to_string(b.size()) + " bytes");
    if (b[0] != 'B' || b[1] != 'M') return fail("no BM signature");
    if (le32(b, 2) != b.size())
        return fail("bfSize " + std::to_string(le32(b, 2)) + " for " + std::to_string(b.size()) + " bytes");
    if (le32(b, 10) != 54 || le32(b, 14) != 40) return fail("header sizes");
    if (le16(b, 26) != 1 || le16(b, 28) != 32 || le32(b, 30) != 0)
        return fail("planes " + std::to_string(le16(b, 26)) + ", bits " + std::to_string(le16(b, 28)) +
                    ", compression " + std::to_string(le32(b, 30)));
    if (frame.width <= 0 || frame.height <= 0 || le32(b, 34) != std::uint32_t(frame.width * frame.height * 4) ||
        b.size() != 54 + std::size_t(frame.width) * frame.height * 4)
        return fail("size fields");
    // Starts at 57, the byte after the first pixel's blue, green and red.
    for (std::size_t at = 54 + 3; at < b.size(); at += 4)
        if (b[at] != 0) return fail("fourth byte not 0");
    return frame;
}

}   // namespace framer_test
