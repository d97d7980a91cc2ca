/*
 * Saves images, and once a null one, then reads the files back as bytes and compares them with
 * sizes, offsets and pixels worked out by hand. An image can be released as soon as it is saved,
 * since the checks need just the file. Tests that expect reports create an ErrorLines before the
 * save, because it holds what is written during its lifetime.
 */
#include "bmp_writer.h"

#include "image.h"

#include "error_lines.h"
#include "expected_pixels.h"
#include "frame_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace framer_test;

namespace {

TEST(RoundedColourDepth, ProductRoundedUpToTheSixDepths) {
    struct Case {
        std::uint16_t planes, bits, expected;
    };
    // The expected depths are 1, 4, 8, 16, 24 and 32: 2 × 4 = 8 fits exactly, 17 goes up to 24,
    // and 3 × 32 = 96 is held at 32. A zero product gives 4, not 1.
    const Case cases[] = {
        {1, 1, 1},      {0, 0, 4},   {1, 2, 4},   {1, 3, 4},     {2, 2, 4},   {1, 5, 8},
        {2, 4, 8},      {1, 9, 16},  {1, 15, 16}, {1, 16, 16},   {1, 17, 24}, {1, 24, 24},
        {1, 25, 32},    {1, 32, 32}, {3, 32, 32}, {256, 256, 4},   // the product kept to 16 bits is 0
        {257, 257, 32},                                            // 66049 keeps 513
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedColourDepth(c.planes, c.bits), c.expected) << c.planes << " planes of " << c.bits << " bits";
}

TEST(SaveImageBmp, LayoutForEachDepth) {
    struct Case {
        int width, height;
        std::uint16_t bits, planes;
        std::uint32_t clrUsed, sizeImage, offBits, fileSize;
        bool deliverable;   // whether the rows can be delivered in the image's own format
    };
    // offBits is 54 header bytes plus 4 for each of the clrUsed colours, and sizeImage is the
    // padded row length times the height. At 8 bits that is 54 + 4 × 256 = 1078 and 48 × 48 =
    // 2304, together 3382. At 1 bit, 6 pixel bytes pad to 8, so 8 × 48 = 384.
    const Case cases[] = {
        {48, 48, 32, 1, 0, 9216, 54, 9270, true},
        {48, 48, 24, 1, 0, 6912, 54, 6966, true},
        {47, 48, 24, 1, 0, 6912, 54, 6966, true},   // 141 pixel bytes and 3 padding bytes a row
        {48, 48, 16, 1, 65536, 4608, 262198, 266806, true},
        {48, 48, 8, 1, 256, 2304, 1078, 3382, true},
        {48, 48, 4, 1, 16, 1152, 118, 1270, true},
        {48, 48, 1, 1, 2, 384, 62, 446, true},
        {48, 48, 15, 1, 65536, 4608, 262198, 266806, false},   // rounded to 16, bit count stays 15
        {48, 48, 4, 2, 256, 2304, 1078, 3382, false},          // 2 planes of 4 bits round to 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.planes) +
                     " plane(s) of " + std::to_string(c.bits) + " bits");
        TempFolder dir{"framer-test-"};
        Image* image = createBlankImage(c.width, c.height, c.bits, c.planes);
        ASSERT_NE(image, nullptr);
        ErrorLines errors;
        saveImageBmp(dir.file("out.bmp").c_str(), image);
        releaseImage(image);

        std::vector<std::uint8_t> b = readWholeFile(dir.file("out.bmp"));
        EXPECT_EQ(b.size(), c.fileSize);
        // The bytes 'B' (0x42) and 'M' (0x4D) read as one little-endian number.
        EXPECT_EQ(le16(b, 0), 0x4D42u);
        EXPECT_EQ(le32(b, 2), c.fileSize);
        EXPECT_EQ(le32(b, 6), 0u);   // both reserved fields
        EXPECT_EQ(le32(b, 10), c.offBits);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), std::uint32_t(c.width));
        EXPECT_EQ(le32(b, 22), std::uint32_t(c.height));
        // The header keeps the image's own planes and bits; the rounded depth shows in the table
        // and row sizes.
        EXPECT_EQ(le16(b, 26), c.planes);
        EXPECT_EQ(le16(b, 28), c.bits);
        EXPECT_EQ(le32(b, 30), 0u);
        EXPECT_EQ(le32(b, 34), c.sizeImage);
        EXPECT_EQ(le32(b, 38), 0u);
        EXPECT_EQ(le32(b, 42), 0u);
        EXPECT_EQ(le32(b, 46), c.clrUsed);
        EXPECT_EQ(le32(b, 50), 0u);
        // Rows that cannot be delivered cost one report, yet the file keeps its full length, as
        // the size check above shows.
        EXPECT_EQ(errors.lines(), c.deliverable ? std::vector<std::string>{} : std::vector<std::string>{NO_PIXEL_READ});
    }
}

TEST(SaveImageBmp, RowsBottomFirstPaddedWithTheColourTable) {
    TempFolder dir{"framer-test-"};
    // 4 bits: 3 pixels of 2 rows, two pixels a byte (high half first), rows padded to 4 bytes.
    Image* palette = createBlankImage(3, 2, 4);
    setTableColour(palette, 1, colourOf(0x11, 0x22, 0x33));
    setTableColour(palette, 15, colourOf(0xAA, 0xBB, 0xCC));
    drawHorizontalLine(palette, 0, 0, 3, colourOf(0x11, 0x22, 0x33));   // top row: 1 1 1
    drawHorizontalLine(palette, 1, 1, 1, colourOf(0xAA, 0xBB, 0xCC));   // bottom row: 0 15 0
    saveImageBmp(dir.file("palette.bmp").c_str(), palette);
    releaseImage(palette);
    std::vector<std::uint8_t> p = readWholeFile(dir.file("palette.bmp"));
    // 54 header bytes, 16 table entries of 4 bytes and 2 rows of 4 bytes make 126.
    ASSERT_EQ(p.size(), 54u + 64 + 8);
    // Entry n starts at 54 + 4n, so entry 1 is at 58 and entry 15 at 114, right before the pixels
    // at 118.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 54 + 4, p.begin() + 54 + 8),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0}));   // entry 1: blue, green, red, 0
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 54 + 60, p.begin() + 54 + 64),
              (std::vector<std::uint8_t>{0xCC, 0xBB, 0xAA, 0}));
    // The bottom row 0 15 0 comes first as 0x0F 0x00, then the top row 1 1 1 as 0x11 0x10; the
    // unused low half is 0.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 118, p.end()),
              (std::vector<std::uint8_t>{0x0F, 0x00, 0, 0, 0x11, 0x10, 0, 0}));

    // 24 bits, width 47: 141 pixel bytes then 3 zero bytes in each row.
    Image* wide = createBlankImage(47, 2, 24);
    drawHorizontalLine(wide, 0, 1, 47, colourOf(1, 2, 3));
    drawHorizontalLine(wide, 46, 0, 1, colourOf(7, 8, 9));
    saveImageBmp(dir.file("wide.bmp").c_str(), wide);
    releaseImage(wide);
    std::vector<std::uint8_t> w = readWholeFile(dir.file("wide.bmp"));
    ASSERT_EQ(w.size(), 54u + 2 * 144);
    // Stored as blue, green, red, the bytes 3 2 1 read as 0x010203. The mask drops the fourth
    // byte, which for the last pixel is padding and keeps this four-byte read inside the file.
    for (int x = 0; x < 47; ++x) EXPECT_EQ(le32(w, 54 + 3 * x) & 0xFFFFFF, 0x010203u) << "bottom row, pixel " << x;
    EXPECT_EQ(le32(w, 54 + 144 + 3 * 46) & 0xFFFFFF, 0x070809u) << "top row, last pixel";
    for (std::size_t row : {0u, 1u})
        for (std::size_t at = 141; at < 144; ++at) EXPECT_EQ(w[54 + row * 144 + at], 0) << "padding of row " << row;
}

TEST(SaveImageBmp, NoImageGivesTheEmptyFileAndTwoReports) {
    TempFolder dir{"framer-test-"};
    ErrorLines errors;
    saveImageBmp(dir.file("none.bmp").c_str(), nullptr);
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{NOT_FOUND, NO_PIXEL_READ}));
    std::vector<std::uint8_t> b = readWholeFile(dir.file("none.bmp"));
    // 54 header bytes and a zeroed table of 16 × 4 bytes, with no pixels after it.
    ASSERT_EQ(b.size(), 118u);
    EXPECT_EQ(le16(b, 0), 0x4D42u);
    EXPECT_EQ(le32(b, 2), 118u);
    EXPECT_EQ(le32(b, 10), 118u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 46), 16u);
    // Four bytes from offset 26 cover both the planes and the bit count.
    for (std::size_t at : {6u, 18u, 22u, 26u, 30u, 34u, 38u, 42u, 50u}) EXPECT_EQ(le32(b, at), 0u) << "offset " << at;
    for (std::size_t at = 54; at < 118; ++at) EXPECT_EQ(b[at], 0) << "colour table byte " << at;
}

// The creation's report, then one for each of the three writes that cannot happen.
TEST(SaveImageBmp, UncreatableFileGivesItsReportAndOneForEachWrite) {
    TempFolder dir{"framer-test-"};
    Image* image = createBlankImage(4, 4);
    ErrorLines errors;
    // The folder "missing" does not exist, so the file cannot be created in it.
    saveImageBmp(dir.file("missing/1.bmp").c_str(), image);
    releaseImage(image);
    const std::string about = ": " + dir.file("missing/1.bmp");
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{NOT_CREATED + about, NOT_WRITTEN + about, NOT_WRITTEN + about,
                                                        NOT_WRITTEN + about}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(SaveImageBmp, ReplacesAnExistingFile) {
    TempFolder dir{"framer-test-"};
    // Far longer than the 114 bytes to come, so leftovers of the old file would show in the size.
    writeWholeFile(dir.file("old.bmp"), std::vector<std::uint8_t>(20000, 0xEE));
    Image* image = randomImage(5, 3, 7);
    saveImageBmp(dir.file("old.bmp").c_str(), image);
    saveImageBmp(dir.file("fresh.bmp").c_str(), image);
    releaseImage(image);
    std::vector<std::uint8_t> replaced = readWholeFile(dir.file("old.bmp"));
    EXPECT_EQ(replaced.size(), 54u + 5 * 3 * 4);
    EXPECT_EQ(replaced, readWholeFile(dir.file("fresh.bmp")));
}

}   // namespace
