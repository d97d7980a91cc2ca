// What the bridge lets through to the Server from a page, whatever the page did.
#include "named_case.h"
#include "page_input.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

// Puts each input through nicknameToWire and then chatTextToWire, and checks the two verdicts
// separately because the rules for nicknames and texts differ. Where a verdict is Fits, the bytes
// written must equal the row's wire string. Both calls write to the same buffer, so each result is
// checked before the next call.
struct InputCase : NamedCase {
    std::string utf8;
    PageInput nickname;   // as a nickname
    PageInput text;       // as a chat text
    // Not compared after any other verdict, so rows refused both ways leave it empty.
    std::string wire;     // the bytes sent when it fits
};

class PageInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(PageInputTest, FitsOrIsRefusedWhole) {
    const InputCase& c = GetParam();
    char out[PAGE_INPUT_CAPACITY];
    // The size is passed along so that a zero byte inside the input survives: "a\0b" arrives as
    // three characters, not as "a".
    const QString text = QString::fromUtf8(c.utf8.data(), static_cast<qsizetype>(c.utf8.size()));
    EXPECT_EQ(nicknameToWire(text, out), c.nickname) << "as a nickname";
    if (c.nickname == PageInput::Fits) {
        EXPECT_EQ(std::string(out), c.wire);
    }
    EXPECT_EQ(chatTextToWire(text, out), c.text) << "as a text";
    if (c.text == PageInput::Fits) {
        EXPECT_EQ(std::string(out), c.wire);
    } else {
        // Reached for every verdict but Fits, so Empty must leave an empty string too.
        EXPECT_EQ(out[0], '\0') << "nothing of a refused text is kept";
    }
}

// Takes 98 bytes in UTF-8 but 49 in code page 1251, so a nickname limit counted in UTF-8 bytes
// would wrongly refuse it.
const std::string RUSSIAN_49 = [] {
    std::string s;
    for (int i = 0; i < 49; ++i) s += "ж";
    return s;
}();

// The length rows stand on both sides of each limit: 49 and 50 for a nickname, 98 and 99 for a
// text. Between them, at 50 and 98, the same input is too long as a nickname and fits as a text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PageInputTest,
    ::testing::Values(
        InputCase{"Latin", "anna", PageInput::Fits, PageInput::Fits, "anna"},
        InputCase{"RussianInCodePage1251", "Привет", PageInput::Fits, PageInput::Fits, "\xcf\xf0\xe8\xe2\xe5\xf2"},
        InputCase{"SignsOfTheCodePage", "№ «ё» €", PageInput::Fits, PageInput::Fits, "\xb9 \xab\xb8\xbb \x88"},
        InputCase{"Empty", "", PageInput::Empty, PageInput::Empty, ""},
        InputCase{"ColonOnlyInTexts", "a:b", PageInput::Forbidden, PageInput::Fits, "a:b"},
        // Control characters would break the message or garble what the peers see.
        InputCase{"LineFeed", "a\nb", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"CarriageReturn", "a\rb", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"Tab", "a\tb", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"ZeroByte", std::string("a\0b", 3), PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"CharacterTheCodePageLacks", "日本", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"EmojiBesideText", "ok 😀", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        InputCase{"QuestionMarkItselfIsFine", "why?", PageInput::Fits, PageInput::Fits, "why?"},
        InputCase{"LoneSurrogate", "\xed\xa0\x80", PageInput::NotInCodePage, PageInput::NotInCodePage, ""},
        // One character is one byte on the wire, whatever it takes in UTF-8.
        InputCase{"NicknameOf49RussianLetters", RUSSIAN_49, PageInput::Fits, PageInput::Fits, std::string(49, '\xe6')},
        InputCase{"NicknameOf50", std::string(50, 'n'), PageInput::TooLong, PageInput::Fits, std::string(50, 'n')},
        InputCase{"TextOf98", std::string(98, 't'), PageInput::TooLong, PageInput::Fits, std::string(98, 't')},
        InputCase{"TextOf99", std::string(99, 't'), PageInput::TooLong, PageInput::TooLong, ""},
        InputCase{"FarTooLong", std::string(5000, 'x'), PageInput::TooLong, PageInput::TooLong, ""}),
    caseName);

}   // namespace
