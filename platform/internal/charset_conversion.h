// The system's character-set conversion under codepage.cpp: iconv on POSIX systems,
// the code-page services (MultiByteToWideChar, WideCharToMultiByte) on Windows.
#pragma once

#include <cstddef>

namespace codepage {

struct CharsetConversion;   // each system's own

// A conversion between two character sets named as iconv names them ("CP1251",
// "UTF-8", "CP866"); a null `to` is the character set people see here: the locale's
// on POSIX systems, the console's on Windows. Returns nullptr when the system cannot
// convert between the two.
CharsetConversion* openConversion(const char* to, const char* from);
void closeConversion(CharsetConversion* conversion);

// Converts one whole unit (a byte, or one UTF-8 sequence) with a fresh state into
// out (capacity cap, not zero-terminated). Returns the length written, or 0 when the
// unit has no form in the target set or does not fit.
std::size_t convertOne(CharsetConversion* conversion, const char* in, std::size_t length, char* out, std::size_t cap);

}   // namespace codepage
