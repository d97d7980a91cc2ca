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
    const char* told;   // the whole message, naming what was left out
};

class FitInputTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(FitInputTest, KeepsWhatCodePage1251CanCarry) {
    const EditCase& edit = GetParam();
    std::u16string text = edit.edited;
    inputrules::Fit fit = inputrules::fitInput(text.data(), text.size(), edit.cursor, edit.maxBytes);
    text.resize(fit.length);
    EXPECT_EQ(text, edit.kept);
    EXPECT_EQ(fit.cursor, edit.keptCursor);
    EXPECT_EQ(fit.refusal, edit.refusal);
    char told[128];
    inputrules::refusalMessage(fit, edit.maxBytes, told, sizeof told);
    EXPECT_STREQ(told, edit.told);
}

const std::u16string NINETY_EIGHT(98, u'ж');
const std::u16string FORTY_NINE(49, u'n');

const EditCase EDITS[] = {
    {"CyrillicAndAsciiPass", u"Привет, world! №5 «ё» €", 23, 98, u"Привет, world! №5 «ё» €", 23, Refusal::None, ""},
    {"EmojiIsRefused", u"ab\U0001F600c", 4, 98, u"abc", 2, Refusal::Character,
     "Этот символ нельзя отправить: \U0001F600"},
    {"PastedCafeSaysWhichWereLeftOut", u"café \U0001F600", 6, 98, u"caf ", 4, Refusal::Character,
     "Эти символы нельзя отправить: é \U0001F600"},
    {"EachCharacterIsNamedOnce", u"éxéxé", 5, 98, u"xx", 2, Refusal::Character, "Этот символ нельзя отправить: é"},
    {"ChineseInsidePasteIsLeftOut", u"x中文y", 4, 98, u"xy", 2, Refusal::Character,
     "Эти символы нельзя отправить: 中 文"},
    {"LineFeedAndTabAreRefused", u"a\nb\tc", 5, 98, u"abc", 3, Refusal::Character,
     "Эти символы нельзя отправить: U+000A U+0009"},
    {"CharacterAfterTheCursorKeepsTheCursor", u"a中b", 1, 98, u"ab", 1, Refusal::Character,
     "Этот символ нельзя отправить: 中"},
    {"NinetyEightBytesFit", NINETY_EIGHT, 98, 98, NINETY_EIGHT, 98, Refusal::None, ""},
    {"NinetyNinthIsRefused", NINETY_EIGHT + u"я", 99, 98, NINETY_EIGHT, 98, Refusal::Length,
     "В одно сообщение входит не больше 98 знаков"},
    {"PasteInTheMiddleIsCutAtItsEnd", u"ab" + std::u16string(100, u'x') + u"cd", 102, 100,
     u"ab" + std::u16string(96, u'x') + u"cd", 98, Refusal::Length, "В одно сообщение входит не больше 98 знаков"},
    {"NicknameTakesFortyNine", FORTY_NINE + u"xy", 51, 49, FORTY_NINE, 49, Refusal::Length,
     "В ник входит не больше 49 знаков"},
    {"ColonIsLeftToTheDoneStep", u"a:b", 3, 49, u"a:b", 3, Refusal::None, ""},
    {"BothFaultsTellTheCharacter", FORTY_NINE + u"中x", 51, 49, FORTY_NINE, 49, Refusal::Character,
     "Этот символ нельзя отправить: 中"},
    // A paste of many: the list ends in "…" rather than overrunning what is shown.
    {"ALongPasteOfRefusedCharactersIsCutShort", std::u16string(30, u'x') + u"一二三四五六七八九十百千万亿兆京垓", 47,
     98, std::u16string(30, u'x'), 30, Refusal::Character,
     "Эти символы нельзя отправить: 一 二 三 四 五 六 七 八 九 十 百 千 万 亿 兆 …"},
};

INSTANTIATE_TEST_SUITE_P(Edits, FitInputTest, ::testing::ValuesIn(EDITS), caseName);

TEST(InputRulesTest, EveryByteOfTheUpperHalfButOneHasItsCharacter) {
    // Code page 1251 leaves 0x98 undefined; every other byte is one character.
    int defined = 0;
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
    EXPECT_EQ(inputrules::refusalText(Refusal::None, 98), nullptr);
}

}   // namespace
