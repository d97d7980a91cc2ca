// The error lines the tool writes: their texts in the console's bytes, and the
// lines written while a test runs in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace framer_test {

// A UTF-8 text in the bytes the tool writes to the console.
std::string consoleLine(const char* utf8);

inline const std::string NOT_FOUND = consoleLine("Ошибка! Не найден обьект");
inline const std::string NO_PIXEL_READ = consoleLine("Ошибка! Пустой GetDIBits");
inline const std::string NOT_CREATED = consoleLine("Ошибка! Не удается создать файл");
inline const std::string NOT_WRITTEN = consoleLine("Ошибка! Не удается вписать в файл");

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
