#include "error_box.h"

namespace {

const char ERROR_CAPTION[] = "Ошибка!";

std::FILE* errorStream = nullptr;
int reportCount = 0;

}  // namespace

void showErrorBox(const char* text) {
    std::FILE* stream = errorStream ? errorStream : stderr;
    // %s with the text as an argument: a text is never used as a format.
    std::fprintf(stream, "%s %s\n", ERROR_CAPTION, text);
    std::fflush(stream);
    ++reportCount;
}

int errorBoxCount() { return reportCount; }

void setErrorBoxStream(std::FILE* stream) { errorStream = stream; }
