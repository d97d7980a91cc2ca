/*
 * Checks how DialogText joins UTF-8 program texts, numbers and one-byte wire text into one line of
 * limited size.
 */
#include "dialog_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DialogTextTest, JoinsProgramTextsWireBytesAndNumbers) {
    DialogText line = DialogText("Пользователь №").number(3).text(" (").wire("\xcc\xe0\xf8\xe0", 49).text(")");
    EXPECT_STREQ(line.c_str(), "Пользователь №3 (Маша)");
}

TEST(DialogTextTest, WireBytesStopAtTheirLimitOrZero) {
    EXPECT_STREQ(DialogText().wire("abcdef", 3).c_str(), "abc");
    EXPECT_STREQ(DialogText().wire("ab\0cd", 5).c_str(), "ab");
    // Format signs from the wire must come out as plain characters.
    EXPECT_STREQ(DialogText().wire("%s%n", 10).c_str(), "%s%n");
}

TEST(DialogTextTest, OverlongPiecesAreCutAtAWholeCharacter) {
    // 400 letters would need 800 bytes. Every character here takes two bytes, so an odd length
    // would mean a split one.
    std::string cyrillic(400, '\xe6');   // "ж" is two bytes in UTF-8
    DialogText line;
    line.wire(cyrillic.data(), cyrillic.size()).text("ёёё");
    std::string shown = line.c_str();
    EXPECT_LT(shown.size(), DialogText::CAPACITY);
    EXPECT_EQ(shown.size() % 2, 0u) << "half a character at the end";
    EXPECT_EQ(shown.substr(0, 4), "жж");
}

}   // namespace
