/*
 * Turns zero-terminated UTF-8, which must not be null, into code page 1251.
 */
#include "ansi_text.h"

#include "codepage.h"

#include <cstring>

AnsiText::AnsiText(const char* utf8) { codepage::utf8ToWire(utf8, std::strlen(utf8), buffer_, CAPACITY); }
