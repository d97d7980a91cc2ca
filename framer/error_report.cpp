#include "error_report.h"

#include "console_text.h"

namespace {

const char ERROR_CAPTION[] = "Ошибка!";
constexpr std::size_t LINE_SIZE = 256;   // the longest report with its caption and file name, with room to spare

std::FILE* errorStream = nullptr;
int reportCount = 0;
const char* fileName = nullptr;

}   // namespace

void reportError(const char* text) {
    std::FILE* stream = errorStream ? errorStream : stderr;
    char line[LINE_SIZE];
    // %s with the text as an argument: a text is never used as a format.
    if (fileName)
        std::snprintf(line, sizeof line, "%s %s: %s", ERROR_CAPTION, text, fileName);
    else
        std::snprintf(line, sizeof line, "%s %s", ERROR_CAPTION, text);
    writeConsoleLine(stream, line);
    ++reportCount;
}

ErrorReportFile::ErrorReportFile(const char* name) : outer_(fileName) { fileName = name; }

ErrorReportFile::~ErrorReportFile() { fileName = outer_; }

int errorReportCount() { return reportCount; }

void setErrorReportStream(std::FILE* stream) { errorStream = stream; }
