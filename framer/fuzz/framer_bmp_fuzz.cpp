// Loads arbitrary bytes as a BMP file, slides the picture and writes it: nothing may read
// or write outside an image, and a picture that loads must come back unchanged from the
// file the writer made of it (when it has at most 65535 rows, the most the writer's
// 16-bit row count can deliver).
#include "bmp_writer.h"
#include "error_report.h"
#include "frame_generation.h"
#include "image.h"
#include "image_loader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Small pictures keep the runs fast.
constexpr int FUZZ_LOAD_LIMIT_MB = 1;
constexpr int MAX_WRITTEN_ROWS = 65535;

std::string outputPath() {
    static std::string path = "/tmp/framer_bmp_fuzz_" + std::to_string(::getpid()) + ".bmp";
    return path;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    setErrorReportStream(quiet);

    Image* image = loadBmpImageFromBytes(data, size, FUZZ_LOAD_LIMIT_MB);
    if (!image) return 0;
    if (image->bitsPerPixel != 32 || image->planes != 1) std::abort();

    std::string path = outputPath();
    saveImageBmp(path.c_str(), image);
    Image* again = loadBmpImage(path.c_str());
    if (image->height <= MAX_WRITTEN_ROWS &&
        (!again || again->width != image->width || again->height != image->height ||
         std::memcmp(again->pixels, image->pixels, std::size_t(image->height) * image->rowBytes) != 0))
        std::abort();
    releaseImage(again);

    slideFrame(image, size > 0 ? data[0] % 20 : 1);
    saveImageBmp(path.c_str(), image);
    releaseImage(image);
    ::unlink(path.c_str());
    return 0;
}
