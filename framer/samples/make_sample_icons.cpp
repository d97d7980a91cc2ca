// Writes the 22 sample icons icon1.bmp ... icon22.bmp (48 × 48) into the folder given
// on the command line, so that framer can be tried at once. Each icon has checkered
// corners for the regions to roll and a clock hand at its centre that turns from icon
// to icon. Most are 32-bit; a few are written at 24, 16, 8 and 4 bits, because framer
// must read every depth.
#include "bmp_writer.h"
#include "error_report.h"
#include "image.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int ICON_SIZE = 48;
constexpr int SAMPLE_COUNT = 22;

Colour hsv(double hueDegrees, double saturation, double value) {
    double h = std::fmod(hueDegrees, 360.0) / 60.0;
    double c = value * saturation, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = value - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    auto byte = [m](double v) { return std::uint8_t(std::lround((v + m) * 255)); };
    return colourOf(byte(r), byte(g), byte(b));
}

void setPixel(Image* image, int x, int y, Colour colour) { drawHorizontalLine(image, x, y, 1, colour); }

Image* drawIcon(int number) {
    Image* icon = createBlankImage(ICON_SIZE, ICON_SIZE);
    if (!icon) return nullptr;
    double hue = number * 360.0 / SAMPLE_COUNT;
    const double pi = std::acos(-1.0);
    double angle = 2 * pi * (number - 1) / SAMPLE_COUNT;
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            // Diagonal bands: every row of a corner starts in another colour.
            int band = (x + y + number) / 3 % 4;
            Colour colour = hsv(hue + band * 40, 0.75, 0.55 + 0.12 * band);
            // The corners, where the regions roll: a checker whose hue changes from row to row.
            if ((x < 16 || x >= 32) && (y < 11 || y >= 34))
                colour = hsv(hue + 35 * (y % 9), 0.85, (x / 2 + y / 2) % 2 ? 0.95 : 0.6);
            double dx = x - 23.5, dy = y - 23.5;
            double radius = std::sqrt(dx * dx + dy * dy);
            if (radius < 13) colour = colourOf(245, 245, 235);
            if (radius >= 13 && radius < 15) colour = colourOf(40, 40, 60);
            // The hand: points near the ray from the centre at `angle` (clockwise from noon).
            double along = dx * std::sin(angle) - dy * std::cos(angle);
            double across = dx * std::cos(angle) + dy * std::sin(angle);
            if (along > -1 && along < 11 && std::fabs(across) < 1.6) colour = hsv(hue + 180, 0.9, 0.8);
            if (radius < 2) colour = colourOf(40, 40, 60);
            setPixel(icon, x, y, colour);
        }
    }
    return icon;
}

void setCubePalette(Image* image) {
    for (std::uint32_t i = 0; i < 216; ++i)
        setTableColour(image, i,
                       colourOf(std::uint8_t(i / 36 * 51), std::uint8_t(i / 6 % 6 * 51), std::uint8_t(i % 6 * 51)));
}

void setSixteenColourPalette(Image* image) {
    static const Colour colours[16] = {
        colourOf(0, 0, 0),       colourOf(128, 0, 0),   colourOf(0, 128, 0),   colourOf(128, 128, 0),
        colourOf(0, 0, 128),     colourOf(128, 0, 128), colourOf(0, 128, 128), colourOf(192, 192, 192),
        colourOf(128, 128, 128), colourOf(255, 0, 0),   colourOf(0, 255, 0),   colourOf(255, 255, 0),
        colourOf(0, 0, 255),     colourOf(255, 0, 255), colourOf(0, 255, 255), colourOf(255, 255, 255),
    };
    for (std::uint32_t i = 0; i < 16; ++i) setTableColour(image, i, colours[i]);
}

// The icon at another depth; palette depths take each pixel's nearest table colour.
Image* atDepth(const Image* icon, std::uint16_t bits) {
    Image* converted = createBlankImage(icon->width, icon->height, bits);
    if (!converted) return nullptr;
    if (bits == 8) setCubePalette(converted);
    if (bits == 4) setSixteenColourPalette(converted);
    for (int y = 0; y < icon->height; ++y) {
        for (int x = 0; x < icon->width; ++x) {
            Colour colour = 0;
            readPixel(icon, x, y, &colour);
            setPixel(converted, x, y, colour);
        }
    }
    return converted;
}

std::uint16_t depthOf(int number) {
    switch (number) {
    case 17:
    case 18:
        return 24;
    case 19:
        return 16;
    case 20:
    case 21:
        return 8;
    case 22:
        return 4;
    default:
        return 32;
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (int number = 1; number <= SAMPLE_COUNT; ++number) {
        Image* icon = drawIcon(number);
        Image* written = icon && depthOf(number) != 32 ? atDepth(icon, depthOf(number)) : nullptr;
        char path[4096] = {};
        std::snprintf(path, sizeof path, "%s/icon%d.bmp", argv[1], number);
        ErrorReportFile aboutIcon(path);
        saveImageBmp(path, written ? written : icon);
        releaseImage(written);
        releaseImage(icon);
    }
    return errorReportCount() > 0 ? 1 : 0;
}
