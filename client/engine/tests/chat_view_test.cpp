// What both front ends share of the chat window's looks: the nickname colours, the
// sign for unseen lines, and where a resizable window opens.
#include "nickname_palette.h"
#include "unseen_lines.h"
#include "window_place.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Undoes the sRGB gamma curve for one channel, since contrast is defined on linear light. The
// value is scaled to 0..1, then divided by 12.92 near black or put through the power curve above
// that. 0x00 gives 0, 0xFF gives 1, and 0x1E (30 / 255 = 0.118) gives about 0.013.
double channel(std::uint8_t value) {
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// The three weights add up to 1, so white comes out as 1 and black as 0.
double luminance(NicknameColour c) {
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
// The order of the arguments does not matter: the lighter one is always divided by the darker. The
// 0.05 keeps black from dividing by zero; white against black gives 1.05 / 0.05 = 21.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The lists' backgrounds: the plain and the own lines' tint of the light themes (the
// clients' white, the browser page's own line), and the dark themes' list greys.
TEST(NicknamePaletteTest, EveryShadeReadsAtFourAndAHalfToOneOnItsBackgrounds) {
    const struct {
        Backdrop backdrop;
        NicknameColour background;
    } cases[] = {
        {Backdrop::Light, {0xFF, 0xFF, 0xFF}}, {Backdrop::Light, {0xE8, 0xF0, 0xFE}},
        {Backdrop::Light, {0xF6, 0xF7, 0xF9}}, {Backdrop::Dark, {0x1E, 0x1E, 0x1E}},
        {Backdrop::Dark, {0x2D, 0x2D, 0x2D}},  {Backdrop::Dark, {0x33, 0x33, 0x33}},
        {Backdrop::Dark, {0x1E, 0x21, 0x28}},  {Backdrop::Dark, {0x23, 0x32, 0x52}},
    };
    for (const auto& c : cases) {
        // The shades below are fetched by the table's backdrop, so this ties them to what
        // backdropOf picks for the same background.
        EXPECT_EQ(backdropOf(c.background), c.backdrop);
        for (int index = 0; index < NICKNAME_PALETTE_SIZE; ++index) {
            const NicknameColour colour = nicknameColour(index, c.backdrop);
            // On white a shade passes with a luminance of at most 1.05 / 4.5 - 0.05 = 0.183; on
            // 0x1E grey it needs at least 0.063 * 4.5 - 0.05, about 0.233. That is why one set of
            // shades cannot serve both backdrops.
            EXPECT_GE(contrast(luminance(colour), luminance(c.background)), 4.5)
                << "colour " << index << " on #" << std::hex << int(c.background.red) << int(c.background.green)
                << int(c.background.blue);
        }
    }
}

TEST(NicknamePaletteTest, TenParticipantsTenColoursAndEachKeepsItsOwn) {
    for (Backdrop backdrop : {Backdrop::Light, Backdrop::Dark}) {
        for (int a = 0; a < NICKNAME_PALETTE_SIZE; ++a) {
            for (int b = a + 1; b < NICKNAME_PALETTE_SIZE; ++b) {
                NicknameColour x = nicknameColour(a, backdrop), y = nicknameColour(b, backdrop);
                // The sum of the channel differences runs from 0 to 765. Two colours that differ
                // by 20 in every channel score exactly 60 and still fail.
                int distance = std::abs(x.red - y.red) + std::abs(x.green - y.green) + std::abs(x.blue - y.blue);
                EXPECT_GT(distance, 60) << "colours " << a << " and " << b << " look alike";
            }
        }
    }
    NicknameColour first = nicknameColour(7), again = nicknameColour(7);
    EXPECT_EQ(first.red, again.red);
    EXPECT_EQ(first.green, again.green);
    EXPECT_EQ(first.blue, again.blue);
}

TEST(UnseenLinesTest, CountsOnlyWhileScrolledUp) {
    UnseenLines unseen;
    // The flag says whether the newest line was in view when this one came; such a line is not
    // counted.
    unseen::lineAdded(unseen, true);
    EXPECT_FALSE(unseen::signShown(unseen));
    unseen::lineAdded(unseen, false);
    unseen::lineAdded(unseen, false);
    unseen::lineAdded(unseen, false);
    ASSERT_TRUE(unseen::signShown(unseen));
    char text[64];
    unseen::signText(unseen, text, sizeof text);
    EXPECT_STREQ(text, "Новые строки ниже (3)");
    unseen::newestShown(unseen);
    EXPECT_FALSE(unseen::signShown(unseen));
    // Eight bytes leave seven for text beside the terminator. Each Cyrillic letter takes two in
    // UTF-8, so three letters fit and half of a fourth must not be written.
    char tiny[8];
    unseen::signText(unseen, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Нов") << "cut at a whole character";
}

struct PlaceCase {
    const char* name;
    WindowRect remembered;
    WindowRect expected;
};

TEST(WindowPlaceTest, RememberedPlaceFittedToTheScreen) {
    const WindowRect screen{0, 0, 1920, 1040};
    // The rectangles read left, top, width, height, and all zeros stand for nothing remembered.
    // The template is then centred: (1920 - 400) / 2 = 760 and (1040 - 200) / 2 = 420. A place
    // over the right or bottom edge is moved back whole: 1920 - 800 = 1120.
    const PlaceCase cases[] = {
        {"NothingRememberedCentresTheTemplate", {0, 0, 0, 0}, {760, 420, 400, 200}},
        {"RememberedAsItWas", {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"SmallerThanTheTemplateGrows", {100, 50, 300, 100}, {100, 50, 400, 200}},
        {"OffTheRightEdgeComesBack", {1800, 900, 800, 600}, {1120, 440, 800, 600}},
        {"OnAScreenThatIsGone", {-3000, -200, 800, 600}, {0, 0, 800, 600}},
        {"LargerThanTheScreenShrinks", {0, 0, 4000, 3000}, {0, 0, 1920, 1040}},
    };
    for (const PlaceCase& c : cases) {
        WindowRect place = placeWindow(c.remembered, 400, 200, screen);
        EXPECT_EQ(place.left, c.expected.left) << c.name;
        EXPECT_EQ(place.top, c.expected.top) << c.name;
        EXPECT_EQ(place.width, c.expected.width) << c.name;
        EXPECT_EQ(place.height, c.expected.height) << c.name;
    }
}

// 1280x720 at 144 dots per inch: the template is wider than the screen's work area.
TEST(WindowPlaceTest, ATemplateLargerThanTheScreenOpensWithinIt) {
    // The template is normally the smallest size, but here 1313 exceeds 1280, and the screen has
    // to win.
    const WindowRect screen{0, 0, 1280, 680};
    for (const WindowRect& remembered : {WindowRect{0, 0, 0, 0}, WindowRect{200, 100, 1400, 800}}) {
        const WindowRect place = placeWindow(remembered, 1313, 540, screen);
        EXPECT_EQ(place.left, 0);
        EXPECT_EQ(place.width, 1280);
        EXPECT_GE(place.top, 0);
        EXPECT_LE(place.top + place.height, 680);
    }
}

}   // namespace
