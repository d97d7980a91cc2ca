// The inputs' rules: what an edit keeps, where the cursor goes, and what the user is told.
#include "input_rules.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using inputrules::Refusal;

struct EditCase : NamedCase {
    std::u16string edited;   // the input's text after the edit
    std::size_t cursor;      // the cursor after the edit
    std::size_t maxBytes;
    std::u16string kept;
    std::size_t keptCursor;
    Refusal refusal;
};

class FitInputTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(FitInputTest, KeepsWhatCodePage1251CanCarry) {
    const EditCase& edit = GetParam();
    // fitInput edits the buffer in place and may leave fewer units than it was given, so the
    // case's text is copied first and cut to fit.length before the comparison.
    std::u16string text = edit.edited;
    inputrules::Fit fit = inputrules::fitInput(text.data(), text.size(), edit.cursor, edit.maxBytes);
    text.resize(fit.length);
    EXPECT_EQ(text, edit.kept);
    EXPECT_EQ(fit.cursor, edit.keptCursor);
    EXPECT_EQ(fit.refusal, edit.refusal);
}

// A Cyrillic letter is one byte in code page 1251, so these 98 letters fill the chat limit
// exactly.
const std::u16string NINETY_EIGHT(98, u'ж');
const std::u16string FORTY_NINE(49, u'n');

// Cursors count UTF-16 units, and each unit dropped before the cursor pulls it back: the emoji is
// a surrogate pair, so cursor 4 becomes 2. A paste that is too long loses its own end, not the
// text behind it: 2 + 100 + 2 units against a limit of 100 drop four x's before the cursor, which
// moves from 102 to 98. When a character and the length are both at fault, Character is reported.
const EditCase EDITS[] = {
    {"CyrillicAndAsciiPass", u"Привет, world! №5 «ё» €", 23, 98, u"Привет, world! №5 «ё» €", 23, Refusal::None},
    {"EmojiIsRefused", u"ab\U0001F600c", 4, 98, u"abc", 2, Refusal::Character},
    {"ChineseInsidePasteIsLeftOut", u"x中文y", 4, 98, u"xy", 2, Refusal::Character},
    {"LineFeedAndTabAreRefused", u"a\nb\tc", 5, 98, u"abc", 3, Refusal::Character},
    {"CharacterAfterTheCursorKeepsTheCursor", u"a中b", 1, 98, u"ab", 1, Refusal::Character},
    {"NinetyEightBytesFit", NINETY_EIGHT, 98, 98, NINETY_EIGHT, 98, Refusal::None},
    {"NinetyNinthIsRefused", NINETY_EIGHT + u"я", 99, 98, NINETY_EIGHT, 98, Refusal::Length},
    {"PasteInTheMiddleIsCutAtItsEnd", u"ab" + std::u16string(100, u'x') + u"cd", 102, 100,
     u"ab" + std::u16string(96, u'x') + u"cd", 98, Refusal::Length},
    {"NicknameTakesFortyNine", FORTY_NINE + u"xy", 51, 49, FORTY_NINE, 49, Refusal::Length},
    {"ColonIsLeftToTheDoneStep", u"a:b", 3, 49, u"a:b", 3, Refusal::None},
    {"BothFaultsTellTheCharacter", FORTY_NINE + u"中x", 51, 49, FORTY_NINE, 49, Refusal::Character},
};

INSTANTIATE_TEST_SUITE_P(Edits, FitInputTest, ::testing::ValuesIn(EDITS), caseName);

TEST(InputRulesTest, EveryByteOfTheUpperHalfButOneHasItsCharacter) {
    // Code page 1251 leaves 0x98 undefined; every other byte is one character.
    int defined = 0;
    // The range includes the surrogate halves, which must give a negative result or the count goes
    // past 127 (128 upper bytes less the undefined one). The check against 0x80 keeps a character
    // outside ASCII from turning into an ASCII byte.
    for (char32_t character = 0x80; character < 0x10000; ++character) {
        int byte = inputrules::wireByte(character);
        if (byte >= 0) {
            EXPECT_GE(byte, 0x80);
            ++defined;
        }
    }
    EXPECT_EQ(defined, 127);
    EXPECT_EQ(inputrules::wireByte(U'Ё'), 0xA8);
    EXPECT_EQ(inputrules::wireByte(U'я'), 0xFF);
    EXPECT_EQ(inputrules::wireByte(U'?'), '?');
    EXPECT_EQ(inputrules::wireByte(0), -1);
}

TEST(InputRulesTest, WhatTheUserIsTold) {
    EXPECT_STREQ(inputrules::refusalText(Refusal::Character, 98), "Этот символ нельзя отправить");
    EXPECT_STREQ(inputrules::refusalText(Refusal::Length, inputrules::CHAT_INPUT_MAX_BYTES),
                 "В одно сообщение входит не больше 98 знаков");
    EXPECT_STREQ(inputrules::refusalText(Refusal::Length, inputrules::NICK_INPUT_MAX_BYTES),
                 "В ник входит не больше 49 знаков");
    // None has no text, so a caller has to expect null here.
    EXPECT_EQ(inputrules::refusalText(Refusal::None, 98), nullptr);
}

}   // namespace
