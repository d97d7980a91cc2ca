// The inputs' rules: what an edit keeps, where the cursor goes, and what the user is told.
#include "input_rules.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using inputrules::Refusal;

// Both cursors count UTF-16 units, so an emoji before the cursor moves it by two, while maxBytes
// counts code page bytes, one for each character kept.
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
    // The text is edited in place and only its new length is returned, so the resize below is
    // needed to drop the stale tail before comparing.
    inputrules::Fit fit = inputrules::fitInput(text.data(), text.size(), edit.cursor, edit.maxBytes);
    text.resize(fit.length);
    EXPECT_EQ(text, edit.kept);
    EXPECT_EQ(fit.cursor, edit.keptCursor);
    EXPECT_EQ(fit.refusal, edit.refusal);
    char told[128];
    // With nothing refused the message is an empty string, unlike refusalText, which returns null
    // for None.
    inputrules::refusalMessage(fit, edit.maxBytes, told, sizeof told);
    EXPECT_STREQ(told, edit.told);
}

const std::u16string NINETY_EIGHT(98, u'ж');
const std::u16string FORTY_NINE(49, u'n');

// The cursor drops by the units removed before it: in "éxéxé" three of five go, leaving 2, and the
// repeated é still gets the singular wording. Excess length is taken from just before the cursor,
// not from the end of the text: "ab", 100 x and "cd" make 104, so with a limit of 100 the last
// four x go, "cd" stays and the cursor moves from 102 to 98. Characters without a visible shape
// are named by code point. When both faults occur, the refused character is reported rather than
// the length.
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

// What counts as sendable, and what every front end sends: one byte per character,
// '?' for one that cannot go.
struct WireCase : NamedCase {
    // The cap includes the terminating zero, so a cap of 4 yields three bytes of wire text. The
    // character count still covers the whole typed text, and sendable turns false only when a
    // character had to be replaced; a typed '?' is fine.
    std::u16string typed;
    std::size_t cap;
    std::string wire;
    std::size_t characters;
    bool sendable;
};

class ToWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(ToWireTest, OneByteForEveryCharacter) {
    const WireCase& c = GetParam();
    std::string out(c.cap + 1, '#');   // one byte past the capacity, to see it untouched
    const inputrules::WireText converted = inputrules::toWire(c.typed.data(), c.typed.size(), out.data(), c.cap);
    EXPECT_EQ(std::string(out.data(), converted.length), c.wire);
    // With no capacity nothing may be written, not even the terminator, so out[0] is still the '#'
    // that the next check expects.
    if (c.cap > 0) {
        EXPECT_EQ(out[converted.length], '\0');
    }
    EXPECT_EQ(out[c.cap], '#');
    EXPECT_EQ(converted.characters, c.characters);
    EXPECT_EQ(converted.sendable, c.sendable);
}

// A surrogate pair becomes one '?', and so does a lone half. The 5 after the numero sign is
// written \x35 because a hex escape would swallow a plain digit that follows it. The text with a
// zero inside passes its length, 3, since building it from the pointer alone would stop at the
// zero.
const WireCase WIRE_CASES[] = {
    {"CyrillicAndSigns", u"Привет №5 «ё» €", 64, "\xcf\xf0\xe8\xe2\xe5\xf2 \xb9\x35 \xab\xb8\xbb \x88", 15, true},
    {"AsciiAsItIs", u"abc: 100%?", 64, "abc: 100%?", 10, true},
    {"CharacterTheCodePageLacks", u"日本", 64, "??", 2, false},
    {"SurrogatePairIsOneCharacter", u"a\U0001F600b", 64, "a?b", 3, false},
    {"LoneSurrogate", std::u16string{u'a', char16_t{0xD800}, u'b'}, 64, "a?b", 3, false},
    {"ControlCharactersCannotGo", u"a\nb\x7f", 64, "a?b?", 4, false},
    {"ZeroIsACharacterToo", std::u16string(u"a\0b", 3), 64, "a?b", 3, false},
    {"CutAtTheCapacityButCountedWhole", u"Привет", 4, "\xcf\xf0\xe8", 6, true},
    {"NoRoomAtAll", u"abc", 0, "", 3, true},
};

INSTANTIATE_TEST_SUITE_P(Texts, ToWireTest, ::testing::ValuesIn(WIRE_CASES), caseName);

// The fault is judged on code page bytes with an explicit length: 49 is the longest nickname
// accepted and 50 the first refused. None has no text but null, so a caller must check for a fault
// before showing anything.
TEST(InputRulesTest, NicknameFaultsAndWhatTheUserIsTold) {
    using inputrules::NicknameFault;
    EXPECT_EQ(inputrules::nicknameFault("", 0), NicknameFault::Empty);
    EXPECT_EQ(inputrules::nicknameFault("a:b", 3), NicknameFault::Colon);
    EXPECT_EQ(inputrules::nicknameFault(std::string(49, 'n').c_str(), 49), NicknameFault::None);
    EXPECT_EQ(inputrules::nicknameFault(std::string(50, 'n').c_str(), 50), NicknameFault::TooLong);
    EXPECT_STREQ(inputrules::nicknameFaultText(NicknameFault::Empty), "Заполните поле \"ник\"");
    EXPECT_STREQ(inputrules::nicknameFaultCaption(NicknameFault::Empty), "Заполнены не все поля");
    EXPECT_STREQ(inputrules::nicknameFaultText(NicknameFault::Colon), "В нике не должно быть символа \":\"");
    EXPECT_STREQ(inputrules::nicknameFaultCaption(NicknameFault::Colon), "Поле заполнено неправильно");
    EXPECT_EQ(inputrules::nicknameFaultText(NicknameFault::None), nullptr);
}

// The limit passed in selects the wording for Length: the chat limit speaks of a message, the
// nickname limit of a nickname.
TEST(InputRulesTest, WhatTheUserIsTold) {
    EXPECT_STREQ(inputrules::refusalText(Refusal::Character, 98), "Этот символ нельзя отправить");
    EXPECT_STREQ(inputrules::refusalText(Refusal::Length, inputrules::CHAT_INPUT_MAX_BYTES),
                 "В одно сообщение входит не больше 98 знаков");
    EXPECT_STREQ(inputrules::refusalText(Refusal::Length, inputrules::NICK_INPUT_MAX_BYTES),
                 "В ник входит не больше 49 знаков");
    EXPECT_EQ(inputrules::refusalText(Refusal::None, 98), nullptr);
}

}   // namespace
