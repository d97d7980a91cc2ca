// The error lines the tool writes: their texts, and the lines written while a test
// runs in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace framer_test {

// The tool writes its error lines in UTF-8 on every system, into a file as into a pipe.
inline const std::string NOT_FOUND = "Ошибка! Не найден обьект";
inline const std::string NO_PIXEL_READ = "Ошибка! Пустой GetDIBits";
inline const std::string NOT_CREATED = "Ошибка! Не удается создать файл";
inline const std::string NOT_WRITTEN = "Ошибка! Не удается вписать в файл";

// The error lines written while it lives (the tool's reports go to a temporary file).
class ErrorLines {
public:
    ErrorLines();
    ~ErrorLines();
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;
    std::vector<std::string> lines() const;

private:
    std::FILE* stream_;
};

// The lines of a text; a last one without its line feed is marked "(no line feed)".
std::vector<std::string> splitLines(const std::string& text);

}   // namespace framer_test
