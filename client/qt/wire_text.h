// Texts between the widgets (UTF-8, QString) and the engine (code page 1251).
#pragma once

#include <QString>

#include <cstddef>

// `text` in code page 1251 into out (capacity cap, zero-terminated): at most
// cap - 1 bytes, a character without a 1251 form becoming '?'. Returns the length.
std::size_t toWire(const QString& text, char* out, std::size_t cap);

// Zero-terminated code page 1251 text as a QString.
QString fromWire(const char* wireText);
