// The colour of each participant's nickname in the chat list. A participant keeps
// its index for the whole chat and no index is given twice, so a colour chosen by
// index stays the same through the chat; the first ten participants all differ.
//
// Every hue comes in two shades, one for light lists and one for dark ones: no one
// colour reads at 4.5:1 (WCAG 2) on white and on a dark grey alike. The light shades
// have a relative luminance near 0.135 (5.7:1 on white, 4.9:1 on a pale blue tint
// such as an own line's), the dark ones near 0.34 (6.1:1 on #1E1E1E, 4.6:1 on #333333).
#pragma once

#include <cstdint>

struct NicknameColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr int NICKNAME_PALETTE_SIZE = 10;

// The background a nickname is drawn on.
enum class Backdrop { Light, Dark };

// The colour of participant `index` (0 to 49) on `backdrop`; a negative index gets the first one.
NicknameColour nicknameColour(int index, Backdrop backdrop = Backdrop::Light);

// Whether a list's background colour is a light or a dark one: a luminance above
// that of the middle grey whose contrast with black and white is the same.
Backdrop backdropOf(NicknameColour background);
