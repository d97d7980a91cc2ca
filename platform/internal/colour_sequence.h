// The five colours as the escape sequences terminals know, for both backends: the
// POSIX terminal writes them, and the Windows console writer hands them to a console
// that draws them (or turns each into the attribute it stands for).
#pragma once

#include "terminal.h"

#include <cstddef>

namespace terminal {

// An escape sequence and its length, so that printing it needs no strlen.
struct Sequence {
    const char* bytes;
    std::size_t length;
};

template <std::size_t N>
constexpr Sequence sequence(const char (&literal)[N]) {
    return {literal, N - 1};
}

inline constexpr Sequence NOTHING = sequence("");

// The sequence of one of the five colours; `other` for any other attribute.
inline Sequence colourSequence(int attribute, Sequence other) {
    switch (attribute) {
    case LIGHT_GREEN:
        return sequence("\033[92m");
    case LIGHT_CYAN:
        return sequence("\033[96m");
    case LIGHT_RED:
        return sequence("\033[91m");
    case LIGHT_MAGENTA:
        return sequence("\033[95m");
    case YELLOW:
        return sequence("\033[93m");
    default:
        return other;
    }
}

}   // namespace terminal
