/*
 * These tests check how bitmap files become 32-bit images, loaded by file name or from bytes in
 * memory, and how block copies, lines and pixel reads treat coordinates outside an image. Input
 * comes from three sources: images drawn and saved by the test itself, byte lists spelled out in
 * the test, and seed files on disk. Loaded pixels are read back through pixelOf, which gives
 * 0xFFFFFFFF when a read fails, so a misplaced read shows up as a wrong colour. Images are raw
 * pointers, and the test that obtains one hands it to releaseImage.
 */
#include "image.h"

#include "bmp_writer.h"
#include "error_report.h"
#include "image_loader.h"

#include "expected_pixels.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace framer_test;

namespace {

TEST(LoadBmpImage, EveryDepthIsHeldAt32Bits) {
    const Colour colours[] = {colourOf(0, 0, 0), colourOf(255, 255, 255), colourOf(255, 0, 0), colourOf(0, 128, 255),
                              colourOf(40, 200, 90)};
    for (std::uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        TempFolder dir{"framer-test-"};
        // A width of 5 leaves padding at the end of a row at every depth but 32: at 1 bit a row is
        // 1 byte padded to 4, at 24 bits it is 15 bytes padded to 16. A loader that ignored the
        // padding would shift the later rows.
        Image* source = createBlankImage(5, 3, bits);
        for (std::uint32_t i = 0; i < 5; ++i) setTableColour(source, i, colours[i]);
        // Each row starts two colours further on, at entry 0, 2 and 4, so a swapped or shifted row
        // does not match by chance.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) drawHorizontalLine(source, x, y, 1, colours[(x + 2 * y) % 5]);
        saveImageBmp(dir.file("in.bmp").c_str(), source);

        Image* loaded = loadBmpImage(dir.file("in.bmp").c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->width, 5);
        EXPECT_EQ(loaded->height, 3);
        EXPECT_EQ(loaded->planes, 1);
        EXPECT_EQ(loaded->bitsPerPixel, 32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The reference is what source holds after drawing, not colours[], because the low
                // depths cannot keep all five colours: 1 bit has room for two.
                EXPECT_EQ(pixelOf(loaded, x, y), pixelOf(source, x, y)) << std::hex << "pixel " << x << "," << y;
                // The fourth byte of each pixel must be 0, whatever the depth of the file was.
                EXPECT_EQ(loaded->pixels[y * loaded->rowBytes + 4 * x + 3], 0);
            }
        releaseImage(loaded);
        releaseImage(source);
    }
}

// The height bytes FE FF FF FF are -2 as a little-endian 32-bit number. A row is 2 * 3 = 6 bytes
// padded to 8, so the file is 54 + 2 * 8 = 70 bytes, as its size field says. Pixel bytes run blue,
// green, red, which makes 0, 0, 255 red.
TEST(LoadBmpImage, TopDownRowsKeepTheirOrder) {
    // 2 x 2 at 24 bits with a negative height: the first row in the file is the top row.
    // The file header, the bitmap header (two lines) and each pixel row on lines of their own.
    // clang-format off
    std::vector<std::uint8_t> file = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
                                      40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0,
                                      0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 255, 0, 255, 0, 0, 0,   // top: red, green, padding
                                      255, 0, 0, 255, 255, 255, 0, 0};   // bottom: blue, white
    // clang-format on
    Image* image = loadBmpImageFromBytes(file.data(), file.size());
    ASSERT_NE(image, nullptr);
    // All four pixels differ, so a flipped row order, a mirrored row or swapped red and blue each
    // fail here.
    EXPECT_EQ(pixelOf(image, 0, 0), colourOf(255, 0, 0));
    EXPECT_EQ(pixelOf(image, 1, 0), colourOf(0, 255, 0));
    EXPECT_EQ(pixelOf(image, 0, 1), colourOf(0, 0, 255));
    EXPECT_EQ(pixelOf(image, 1, 1), colourOf(255, 255, 255));
    releaseImage(image);
}

TEST(LoadBmpImage, CompressedAndNewerVariants) {
    struct Case {
        const char* file;
        int width, height;
        std::vector<Colour> topRowThenBottomRow;
    };
    // The colour that table entry i of a seed file must hold. Entry 3 of the 16-colour table is
    // (24, 207, 48), and entry 7 of the 256-colour one is (248, 7, 7).
    auto from16 = [](int i) { return colourOf(std::uint8_t(i * 8), std::uint8_t(255 - i * 16), std::uint8_t(i * 16)); };
    auto from256 = [](int i) { return colourOf(std::uint8_t(255 - i), std::uint8_t(i), std::uint8_t(i)); };
    const Case cases[] = {
        {"rle8.bmp",
         4,
         2,
         {from256(1), from256(2), from256(3), from256(4), from256(7), from256(7), from256(7), from256(7)}},
        {"rle4.bmp", 4, 2, {from16(3), from16(4), from16(3), from16(4), from16(1), from16(2), from16(1), from16(2)}},
        // A 124-byte header with bit masks and an alpha channel: the colours stay, the alpha goes.
        {"v5alpha.bmp", 2, 2, {colourOf(9, 8, 7), colourOf(12, 11, 10), colourOf(3, 2, 1), colourOf(6, 5, 4)}},
    };
    for (const Case& c : cases) {
        Image* image = loadBmpImage((std::string(FRAMER_SEED_DIR) + "/" + c.file).c_str());
        ASSERT_NE(image, nullptr) << c.file;
        // The size has to be right before the loop below, which collects c.width * c.height
        // pixels, top row first, to match the order of the expected list.
        ASSERT_EQ(image->width, c.width) << c.file;
        ASSERT_EQ(image->height, c.height) << c.file;
        std::vector<Colour> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels.push_back(pixelOf(image, x, y));
        EXPECT_EQ(pixels, c.topRowThenBottomRow) << c.file;
        releaseImage(image);
    }
}

TEST(LoadBmpImage, NoImageAndNoReportForWhatIsNotABitmap) {
    TempFolder dir{"framer-test-"};
    writeWholeFile(dir.file("text.bmp"), std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    // A PNG signature and header: a real picture, but not a bitmap.
    writeWholeFile(dir.file("png.bmp"),
                   {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
                    0,    0,   1,   0,   0,    0,    1,    8,    2, 0, 0, 0,  0x90, 0x77, 0x53, 0xDE});
    // The count is compared with its value before the loads, not with 0, so reports made earlier
    // in the same process do not matter.
    int reportsBefore = errorReportCount();
    for (const char* name : {"absent.bmp", "text.bmp", "png.bmp", ""})
        EXPECT_EQ(loadBmpImage(dir.file(name).c_str()), nullptr) << name;
    EXPECT_EQ(errorReportCount(), reportsBefore);
}

// A file short of pixels its header promises is no image: its missing rows would hold
// whatever the memory held. Only the last row's padding may be missing.
TEST(LoadBmpImage, FileShortOfItsPixelsIsNoImage) {
    struct Case {
        std::uint16_t bits;
        int width;
    };
    const Case cases[] = {{1, 5}, {4, 5}, {8, 5}, {16, 5}, {24, 5}, {32, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        TempFolder dir{"framer-test-"};
        Image* source = randomImage(c.width, 3, 5);
        Image* atDepth = createBlankImage(c.width, 3, c.bits);
        // The first 16 table entries are reds from 0 to 240 in steps of 16, so neighbouring
        // indices give different colours.
        for (std::uint32_t i = 0; i < 16; ++i) setTableColour(atDepth, i, colourOf(std::uint8_t(i * 16), 0, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x) drawHorizontalLine(atDepth, x, y, 1, pixelOf(source, x, y));
        saveImageBmp(dir.file("whole.bmp").c_str(), atDepth);
        std::vector<std::uint8_t> whole = readWholeFile(dir.file("whole.bmp"));
        // Rows are padded to a multiple of 4 bytes. At 24 bits 5 pixels are 120 bits, so rowBytes
        // is 151 / 32 * 4 = 16 and lastRowPixels is 127 / 8 = 15. At 1 bit they are 4 and 1, and
        // at 32 bits both are 20.
        std::size_t rowBytes = (std::size_t(c.width) * c.bits + 31) / 32 * 4;
        std::size_t lastRowPixels = (std::size_t(c.width) * c.bits + 7) / 8;

        Image* full = loadBmpImageFromBytes(whole.data(), whole.size());
        ASSERT_NE(full, nullptr);
        // Drops exactly the padding of the last row. At 32 bits there is none, so this is the
        // whole file again.
        Image* unpadded = loadBmpImageFromBytes(whole.data(), whole.size() - (rowBytes - lastRowPixels));
        ASSERT_NE(unpadded, nullptr) << "only the last row's padding is missing";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x) EXPECT_EQ(pixelOf(unpadded, x, y), pixelOf(full, x, y)) << x << "," << y;
        // The first cut goes one byte past the padding and so takes the last byte that holds
        // pixels, the second takes a full row, the third two rows and a byte. At 24 bits that is
        // 2, 16 and 33 bytes.
        for (std::size_t cut : {std::size_t(1) + rowBytes - lastRowPixels, rowBytes, 2 * rowBytes + 1})
            EXPECT_EQ(loadBmpImageFromBytes(whole.data(), whole.size() - cut), nullptr) << cut << " bytes cut off";
        // The same through a file, as framer reads its icons.
        whole.resize(whole.size() - rowBytes);
        writeWholeFile(dir.file("short.bmp"), whole);
        EXPECT_EQ(loadBmpImage(dir.file("short.bmp").c_str()), nullptr);
        releaseImage(unpadded);
        releaseImage(full);
        releaseImage(atDepth);
        releaseImage(source);
    }
}

TEST(LoadBmpImage, RunLengthCodesThatStopBeforeTheLastRowAreNoImage) {
    // 4 x 2 at 8 bits, a colour table of 4 entries; the codes follow at offset 70.
    auto fileWith = [](std::vector<std::uint8_t> codes) {
        // The pixel data starts at 54 + 4 * 4 = 70, right after the four table entries. Both the
        // file size and the image size field are 0, and the cases marked true must load all the
        // same.
        std::vector<std::uint8_t> file = {'B', 'M', 0,  0, 0,  0,  0,  0, 0,  0,  70, 0, 0,  0,  40, 0, 0, 0,
                                          4,   0,   0,  0, 2,  0,  0,  0, 1,  0,  8,  0, 1,  0,  0,  0, 0, 0,
                                          0,   0,   0,  0, 0,  0,  0,  0, 0,  0,  4,  0, 0,  0,  0,  0, 0, 0,
                                          10,  10,  10, 0, 20, 20, 20, 0, 30, 30, 30, 0, 40, 40, 40, 0};
        file.insert(file.end(), codes.begin(), codes.end());
        return file;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> codes;
        bool loads;
    };
    // A pair with a count above 0 is a run: 4, 1 paints four pixels with entry 1. After a 0, the
    // next byte 0 ends the row, 1 ends the picture, 2 moves by the two bytes that follow, and 3 or
    // more announces that many literal indices. Rows come bottom first, so the codes after the
    // first 0, 0 belong to the top row.
    const Case cases[] = {
        {"both rows, end of picture", {4, 1, 0, 0, 4, 2, 0, 1}, true},
        {"both rows, no end code", {4, 1, 0, 0, 4, 2}, true},
        {"an end code skips the rest", {4, 1, 0, 1}, true},
        {"the top row is never reached", {4, 1, 0, 0}, false},
        {"the top row stops half way", {4, 1, 0, 0, 2, 2}, false},
        {"literal indices cut short", {4, 1, 0, 0, 0, 4, 1, 2}, false},
        {"a move without its two bytes", {4, 1, 0, 2}, false},
        {"no codes at all", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = fileWith(c.codes);
        Image* image = loadBmpImageFromBytes(file.data(), file.size());
        EXPECT_EQ(image != nullptr, c.loads) << c.what;
        if (image && std::string(c.what) == "an end code skips the rest") {
            // Pixel (0, 0) is in the top row, which these codes never paint.
            EXPECT_EQ(pixelOf(image, 0, 0), colourOf(10, 10, 10)) << "skipped pixels take colour entry 0";
        }
        // The cases that must not load pass null here, so releaseImage has to accept it.
        releaseImage(image);
    }
}

TEST(ImageLayer, BlockCopyLineAndPixelReadStayInsideTheImage) {
    Image* dest = createBlankImage(6, 4);
    Image* src = randomImage(5, 5, 3);
    // A 4 x 4 block from (3, -1) of src to (4, 2) of dest: only its columns 0-1 of row 1 lie
    // inside both images, so src (3..4, 0) goes to dest (4..5, 3) and nothing else changes.
    ASSERT_TRUE(copyBlock(dest, 4, 2, 4, 4, src, 3, -1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            Colour expected = 0;
            // The block pairs dest (x, y) with src (x - 1, y - 3). Dest row 2 would need src row
            // -1, and block rows 2 and 3 fall on dest rows 4 and 5, below the image. That leaves
            // row 3, fed from src row 0.
            if (x >= 4 && y == 3) expected = pixelOf(src, 3 + (x - 4), -1 + (y - 2));
            EXPECT_EQ(pixelOf(dest, x, y), expected) << x << "," << y;
        }

    drawHorizontalLine(dest, -3, 0, 5, colourOf(9, 9, 9));    // columns -3 .. 1
    drawHorizontalLine(dest, 4, 1, 100, colourOf(8, 8, 8));   // columns 4 .. 103
    drawHorizontalLine(dest, 0, 4, 6, colourOf(7, 7, 7));     // row below the image
    // The copy above changed only row 3, so rows 0 and 1 still hold 0 wherever the clipped lines
    // do not reach.
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(pixelOf(dest, x, 0), x <= 1 ? colourOf(9, 9, 9) : 0u) << x;
        EXPECT_EQ(pixelOf(dest, x, 1), x >= 4 ? colourOf(8, 8, 8) : 0u) << x;
    }

    // A failed read must leave the caller's variable alone, and pixelOf relies on that for its own
    // marker value. The four points lie one step outside the left, top, right and bottom edges.
    Colour untouched = 0x123456;
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {6, 0}, {0, 4}}) {
        EXPECT_FALSE(readPixel(dest, x, y, &untouched)) << x << "," << y;
        EXPECT_EQ(untouched, 0x123456u);
    }
    EXPECT_FALSE(readPixel(nullptr, 0, 0, &untouched));
    EXPECT_FALSE(copyBlock(dest, 0, 0, 1, 1, nullptr, 0, 0));

    Image* other = createBlankImage(2, 2, 24);
    EXPECT_FALSE(copyBlock(dest, 0, 0, 2, 2, other, 0, 0)) << "depths differ";
    releaseImage(other);
    releaseImage(src);
    releaseImage(dest);
}

}   // namespace
