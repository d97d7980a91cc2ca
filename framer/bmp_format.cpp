/*
 * Lays the two header records out as file bytes through small writers that each store one field
 * and return the position after it, so the call order alone fixes every field's offset.
 */
#include "bmp_format.h"

namespace {

// Low byte first: BMP_TYPE, 0x4D42, comes out as 0x42, 0x4D, the letters "BM".
std::uint8_t* put16(std::uint8_t* out, std::uint16_t value) {
    out[0] = std::uint8_t(value);
    out[1] = std::uint8_t(value >> 8);
    return out + 2;
}

std::uint8_t* put32(std::uint8_t* out, std::uint32_t value) {
    out[0] = std::uint8_t(value);
    out[1] = std::uint8_t(value >> 8);
    out[2] = std::uint8_t(value >> 16);
    out[3] = std::uint8_t(value >> 24);
    return out + 4;
}

}   // namespace

void encodeFileHeader(const BmpFileHeader& header, std::uint8_t* out) {
    out = put16(out, header.bfType);
    out = put32(out, header.bfSize);
    out = put16(out, header.bfReserved1);
    out = put16(out, header.bfReserved2);
    put32(out, header.bfOffBits);
}

void encodeInfoHeader(const BmpInfoHeader& header, std::uint8_t* out) {
    out = put32(out, header.biSize);
    // The cast keeps the two's-complement bits: -1 is stored as four 0xFF bytes.
    out = put32(out, std::uint32_t(header.biWidth));
    out = put32(out, std::uint32_t(header.biHeight));
    out = put16(out, header.biPlanes);
    out = put16(out, header.biBitCount);
    out = put32(out, header.biCompression);
    out = put32(out, std::uint32_t(header.biSizeImage));
    out = put32(out, std::uint32_t(header.biXPelsPerMeter));
    out = put32(out, std::uint32_t(header.biYPelsPerMeter));
    out = put32(out, header.biClrUsed);
    // Nine 4-byte and two 2-byte fields end exactly at BMP_INFO_HEADER_SIZE, 40.
    put32(out, header.biClrImportant);
}
