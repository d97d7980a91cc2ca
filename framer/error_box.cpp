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
    char caption[LINE_SIZE], line[LINE_SIZE];
    toConsoleText(ERROR_CAPTION, caption, sizeof caption);
    toConsoleText(text, line, sizeof line);
    // %s with the text as an argument: a text is never used as a format.
    std::fprintf(stream, "%s %s\n", caption, line);
    std::fflush(stream);
    ++reportCount;
}

int errorBoxCount() { return reportCount; }

void setErrorBoxStream(std::FILE* stream) { errorStream = stream; }
