#include "error_box.h"

namespace {

const char ERROR_CAPTION[] = "Ошибка!";

std::FILE* errorStream = nullptr;
int reportCount = 0;
const char* fileName = nullptr;

}  // namespace

void showErrorBox(const char* text) {
    std::FILE* stream = errorStream ? errorStream : stderr;
    // %s with the text as an argument: a text is never used as a format.
    if (fileName)
        std::fprintf(stream, "%s %s: %s\n", ERROR_CAPTION, text, fileName);
    else
        std::fprintf(stream, "%s %s\n", ERROR_CAPTION, text);
    std::fflush(stream);
    ++reportCount;
}

ErrorBoxFile::ErrorBoxFile(const char* name) : outer_(fileName) { fileName = name; }

ErrorBoxFile::~ErrorBoxFile() { fileName = outer_; }

int errorBoxCount() { return reportCount; }

void setErrorBoxStream(std::FILE* stream) { errorStream = stream; }
