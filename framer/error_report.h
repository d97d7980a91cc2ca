// The tool's error reports. Each report is what a message box would show: one line on
// standard error, the caption "Ошибка!", a blank and the text, and then ": " and the
// name of the file it is about, when one is named. The run goes on after it; the
// count lets the program end with a failure status once any report was made.
#pragma once

#include <cstdio>

void reportError(const char* text);

// Names the file that the reports made while it lives are about. Scopes nest: the
// innermost one names the file; the name must outlive the scope.
class ErrorReportFile {
public:
    explicit ErrorReportFile(const char* name);
    ~ErrorReportFile();
    ErrorReportFile(const ErrorReportFile&) = delete;
    ErrorReportFile& operator=(const ErrorReportFile&) = delete;

private:
    const char* outer_;
};

// Reports made so far in this process.
int errorReportCount();

// Where the reports go (standard error unless set); for tests.
void setErrorReportStream(std::FILE* stream);
