/*
 * Collects error reports in a temporary file, which can be read back and split repeatedly while
 * reporting goes on.
 */
#include "error_lines.h"

#include "error_report.h"

namespace framer_test {

ErrorLines::ErrorLines() : stream_(std::tmpfile()) { setErrorReportStream(stream_); }

ErrorLines::~ErrorLines() {
    // Detached first, so that no report goes to a closed stream.
    setErrorReportStream(nullptr);
    if (stream_) std::fclose(stream_);
}

std::vector<std::string> ErrorLines::lines() const {
    if (!stream_) return {"(no temporary file for the error lines)"};
    std::fflush(stream_);
    std::rewind(stream_);
    std::string text;
    for (int c; (c = std::fgetc(stream_)) != EOF;) text += char(c);
    // Switching from reading back to writing needs this seek.
    std::fseek(stream_, 0, SEEK_END);
    return splitLines(text);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // "a\nb" gives "a" and "b(no line feed)"; "a\n" gives just "a", empty text nothing.
    if (start < text.size()) lines.push_back(text.substr(start) + "(no line feed)");
    return lines;
}

}   // namespace framer_test
