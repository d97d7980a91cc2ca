// The colour of each participant's nickname in the chat list. A participant keeps
// its index for the whole chat and no index is given twice, so a colour chosen by
// index stays the same through the chat; the first ten participants all differ.
//
// Every colour has a relative luminance near 0.2 (WCAG 2), which gives a contrast
// of about 4:1 against white and against a dark grey such as #1E1E1E: it reads on
// the light and on the dark themes of both systems.
#pragma once

#include <cstdint>

struct NicknameColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr int NICKNAME_PALETTE_SIZE = 10;

// The colour of participant `index` (0 to 49); a negative index gets the first one.
NicknameColour nicknameColour(int index);
