#include "nickname_palette.h"

namespace {

// Hues spread around the circle (blue, red, green, violet, orange, teal, magenta,
// olive, indigo) at the lightness that brings their luminance to 0.2, and a slate grey.
constexpr NicknameColour PALETTE[NICKNAME_PALETTE_SIZE] = {
    {0x31, 0x7A, 0xE2}, {0xE2, 0x40, 0x31}, {0x15, 0x90, 0x29}, {0xA8, 0x52, 0xE6}, {0xB7, 0x68, 0x1A},
    {0x15, 0x89, 0x93}, {0xE1, 0x2C, 0x96}, {0x46, 0x8C, 0x14}, {0x7D, 0x68, 0xE9}, {0x6E, 0x78, 0x84},
};

}   // namespace

NicknameColour nicknameColour(int index) { return PALETTE[index < 0 ? 0 : index % NICKNAME_PALETTE_SIZE]; }
