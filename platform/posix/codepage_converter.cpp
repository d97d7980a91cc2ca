/*
 * Converts text to or from WIRE_CODEPAGE through one iconv descriptor, opened by the constructor
 * and closed by the destructor. If opening fails, the object still exists, but convert returns 0
 * each time.
 */
#include "codepage_converter.h"

#include "codepage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

namespace codepage {
namespace {

const iconv_t NO_CONVERSION = reinterpret_cast<iconv_t>(-1);

}  // namespace

CharsetConverter::CharsetConverter(const char* target) {
    iconv_t cd;
    // TO_WIRE is matched by content, not by pointer, and reverses the direction.
    if (target && std::strcmp(target, TO_WIRE) == 0)
        cd = iconv_open(WIRE_CODEPAGE, "UTF-8");
    else
        cd = iconv_open(target ? target : nl_langinfo(CODESET), WIRE_CODEPAGE);
    // iconv_open fails with -1, not null; storing null lets the other methods test state_ simply.
    state_ = cd == NO_CONVERSION ? nullptr : cd;
}

CharsetConverter::~CharsetConverter() {
    if (state_) iconv_close(static_cast<iconv_t>(state_));
}

// Each character with a fresh state, so that no shift state carries over.
std::size_t CharsetConverter::convert(const char* in, std::size_t length, char* out, std::size_t cap) {
    if (!state_) return 0;
    iconv_t cd = static_cast<iconv_t>(state_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = length;
    std::size_t outLeft = cap;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Appends any closing shift sequence, which counts towards the returned length.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    return cap - outLeft;
}

}  // namespace codepage
