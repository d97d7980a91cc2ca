// Letters in either case, as names in HTTP and the Server's ASCII lines are
// compared: only A-Z and a-z are one another's case; every other byte,
// a code page's letters among them, stands for itself.
#pragma once

#include <cstddef>
#include <string_view>

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool sameLettersAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
