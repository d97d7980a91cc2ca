#include "error_box.h"

#include "console_text.h"

namespace {

const char ERROR_CAPTION[] = "Ошибка!";
constexpr std::size_t LINE_SIZE = 256;   // the longest report with its caption, with room to spare

std::FILE* errorStream = nullptr;
int reportCount = 0;

}  // namespace

void showErrorBox(const char* text) {
    std::FILE* stream = errorStream ? errorStream : stderr;
    char line[LINE_SIZE];
    // %s with the text as an argument: a text is never used as a format.
    std::snprintf(line, sizeof line, "%s %s", ERROR_CAPTION, text);
    writeConsoleLine(stream, line);
    ++reportCount;
}

int errorBoxCount() { return reportCount; }

void setErrorBoxStream(std::FILE* stream) { errorStream = stream; }
