#include "nickname_palette.h"

#include <cmath>

namespace {

// Hues spread around the circle (blue, red, green, violet, orange, teal, magenta,
// olive, indigo) and a slate grey, each at the lightness that brings its luminance
// to the shade's; in the dark shade violet leans to purple, away from indigo.
constexpr NicknameColour ON_LIGHT[NICKNAME_PALETTE_SIZE] = {
    {0x1C, 0x63, 0xC9}, {0xC4, 0x2A, 0x1C}, {0x11, 0x77, 0x22}, {0x95, 0x2B, 0xE0}, {0x98, 0x56, 0x16},
    {0x11, 0x71, 0x7A}, {0xC0, 0x1B, 0x7C}, {0x3A, 0x74, 0x11}, {0x64, 0x4B, 0xE5}, {0x5F, 0x67, 0x72},
};
constexpr NicknameColour ON_DARK[NICKNAME_PALETTE_SIZE] = {
    {0x6B, 0x9F, 0xEA}, {0xEB, 0x7E, 0x74}, {0x1B, 0xB6, 0x34}, {0xD0, 0x7C, 0xEC}, {0xE2, 0x88, 0x30},
    {0x1B, 0xAD, 0xBA}, {0xEB, 0x75, 0xBB}, {0x59, 0xB1, 0x19}, {0xA0, 0x91, 0xEF}, {0x97, 0x9E, 0xA8},
};

double linear(std::uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}   // namespace

NicknameColour nicknameColour(int index, Backdrop backdrop) {
    const int slot = index < 0 ? 0 : index % NICKNAME_PALETTE_SIZE;
    return backdrop == Backdrop::Dark ? ON_DARK[slot] : ON_LIGHT[slot];
}

Backdrop backdropOf(NicknameColour background) {
    const double luminance = 0.2126 * linear(background.red) + 0.7152 * linear(background.green) +
                             0.0722 * linear(background.blue);
    // (1 + 0.05) / (L + 0.05) == (L + 0.05) / (0 + 0.05) at L = 0.179.
    return luminance > 0.179 ? Backdrop::Light : Backdrop::Dark;
}
