// The tool's error reports. Each report is what a message box would show: one line on
// standard error, the caption "Ошибка!", a blank and the text. The run goes on after
// it; the count lets the program end with a failure status once any report was made.
#pragma once

#include <cstdio>

void showErrorBox(const char* text);

// Reports made so far in this process.
int errorBoxCount();

// Where the reports go (standard error unless set); for tests.
void setErrorBoxStream(std::FILE* stream);
