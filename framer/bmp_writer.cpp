#include "bmp_writer.h"

#include "error_report.h"
#include "output_file.h"

#include <cstdlib>
#include <new>

namespace {

// Row length rounded up to 4 bytes, times the rows, in signed 32-bit arithmetic that wraps
// like the two's-complement machine arithmetic the file format was made with.
std::int32_t imageSizeOf(std::int32_t width, std::int32_t height, std::uint16_t cClrBits) {
    std::uint32_t rowBits = (std::uint32_t(width) * cClrBits + 31) & ~std::uint32_t(31);
    std::int32_t rowBytes = std::int32_t(rowBits) / 8;
    return std::int32_t(std::uint32_t(rowBytes) * std::uint32_t(height));
}

}   // namespace

std::uint16_t roundedColourDepth(std::uint16_t planes, std::uint16_t bitsPerPixel) {
    std::uint16_t product = std::uint16_t(planes * bitsPerPixel);
    if (product == 1) return 1;
    if (product <= 4) return 4;
    if (product <= 8) return 8;
    if (product <= 16) return 16;
    if (product <= 24) return 24;
    return 32;
}

BmpInfoBlock* createBitmapInfoStruct(const Image* image) {
    std::int32_t bmWidth = 0, bmHeight = 0;
    std::uint16_t bmPlanes = 0, bmBitsPixel = 0;
    if (image) {
        bmWidth = image->width;
        bmHeight = image->height;
        bmPlanes = image->planes;
        bmBitsPixel = image->bitsPerPixel;
    } else {
        reportError("Не найден обьект");
    }

    std::uint16_t cClrBits = roundedColourDepth(bmPlanes, bmBitsPixel);
    std::uint32_t colourEntries = cClrBits < 24 ? std::uint32_t(1) << cClrBits : 0;
    BmpInfoBlock* info = new (std::nothrow) BmpInfoBlock{};
    if (!info) return nullptr;
    info->size = BMP_INFO_HEADER_SIZE + std::size_t(colourEntries) * BMP_COLOUR_ENTRY_SIZE;
    info->bytes = static_cast<std::uint8_t*>(std::calloc(1, info->size));
    if (!info->bytes) {
        delete info;
        return nullptr;
    }

    // The pixels-per-metre fields keep the zero fill.
    BmpInfoHeader& header = info->bmiHeader;
    header.biSize = BMP_INFO_HEADER_SIZE;
    header.biWidth = bmWidth;
    header.biHeight = bmHeight;
    header.biPlanes = bmPlanes;
    header.biBitCount = bmBitsPixel;
    header.biClrUsed = colourEntries;
    header.biCompression = BMP_UNCOMPRESSED;
    header.biSizeImage = imageSizeOf(bmWidth, bmHeight, cClrBits);
    header.biClrImportant = 0;
    return info;
}

void releaseBitmapInfo(BmpInfoBlock* info) {
    if (!info) return;
    std::free(info->bytes);
    delete info;
}

void saveImageBmp(const char* address, const Image* image) {
    // Without an info block there is nothing to describe the file with. Running out of
    // memory for it has no report of its own, so it is reported like the pixel buffer's.
    BmpInfoBlock* info = createBitmapInfoStruct(image);
    if (!info) {
        reportError("Пустой lpBits");
        return;
    }
    BmpInfoHeader& header = info->bmiHeader;

    // A request for 0 bytes counts as allocated. A negative size (an image too large for
    // the format's 32-bit size) cannot be allocated.
    std::uint8_t* lpBits = nullptr;
    std::size_t bitsSize = header.biSizeImage > 0 ? std::size_t(header.biSizeImage) : 0;
    if (header.biSizeImage >= 0) lpBits = static_cast<std::uint8_t*>(std::calloc(bitsSize ? bitsSize : 1, 1));
    if (!lpBits) reportError("Пустой lpBits");

    // The row count is a 16-bit count.
    unsigned lineCount = std::uint16_t(header.biHeight);
    if (readPixelRows(image, header, lpBits, bitsSize, lineCount, info->colourTable(), info->colourTableBytes()) == 0)
        reportError("Пустой GetDIBits");

    // From here on the reports are about the file; the ones above are about the image,
    // which the caller may name.
    ErrorReportFile aboutFile(address);
    OutputFile file = createOutputFile(address);
    if (file == NO_FILE) reportError("Не удается создать файл");

    std::uint32_t tableBytes = header.biClrUsed * std::uint32_t(BMP_COLOUR_ENTRY_SIZE);
    BmpFileHeader fileHeader;
    fileHeader.bfType = BMP_TYPE;
    fileHeader.bfOffBits = std::uint32_t(BMP_FILE_HEADER_SIZE) + header.biSize + tableBytes;
    fileHeader.bfSize = fileHeader.bfOffBits + std::uint32_t(header.biSizeImage);
    std::uint8_t fileHeaderBytes[BMP_FILE_HEADER_SIZE];
    encodeFileHeader(fileHeader, fileHeaderBytes);
    encodeInfoHeader(header, info->bytes);

    // Three writes and nothing between them: header, info block with its colour table, rows.
    if (!writeOutputFile(file, fileHeaderBytes, sizeof fileHeaderBytes)) reportError("Не удается вписать в файл");
    std::size_t infoBytes = BMP_INFO_HEADER_SIZE + std::size_t(tableBytes);
    if (infoBytes > info->size) infoBytes = info->size;
    if (!writeOutputFile(file, info->bytes, infoBytes)) reportError("Не удается вписать в файл");
    if (!lpBits || !writeOutputFile(file, lpBits, bitsSize)) reportError("Не удается вписать в файл");

    // A file that was never created has nothing to close.
    if (file != NO_FILE && !closeOutputFile(file)) reportError("Не удается закончить поток");

    std::free(lpBits);
    releaseBitmapInfo(info);
}
