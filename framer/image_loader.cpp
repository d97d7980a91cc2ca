#include "image_loader.h"

#include "bmp_decoder.h"
#include "input_file.h"

#include <cstdint>

namespace {

constexpr std::size_t MEGABYTE = std::size_t(1) << 20;

// Headers and the largest colour table fit in this; a file whose pixels lie further out
// would hold a picture over the limit.
constexpr std::size_t HEADER_ROOM = 64 * 1024;

}   // namespace

Image* loadBmpImage(const char* path) {
    FileBytes bytes;
    if (!readInputFile(path, std::size_t(LOAD_LIMIT_MB) * MEGABYTE + HEADER_ROOM, &bytes)) return nullptr;
    Image* image = decodeBmp(bytes.data, bytes.size, std::size_t(LOAD_LIMIT_MB) * MEGABYTE);
    releaseFileBytes(&bytes);
    return image;
}

Image* loadBmpImageFromBytes(const void* data, std::size_t size, int limitMb) {
    if (limitMb <= 0) return nullptr;
    return decodeBmp(static_cast<const std::uint8_t*>(data), size, std::size_t(limitMb) * MEGABYTE);
}
