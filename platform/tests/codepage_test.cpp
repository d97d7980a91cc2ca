#include "codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Into a heap buffer of exactly cap bytes, so that a write past it is caught.
std::string decode(const codepage::WireDecoder& decoder, const std::string& in, std::size_t cap = 256) {
    std::vector<char> out(cap);
    std::size_t length = decoder.decode(in.data(), in.size(), out.data(), cap);
    if (cap > 0) {
        EXPECT_EQ(out[length], '\0');
    }
    return std::string(out.data(), length);
}

TEST(WireDecoder, CyrillicBecomesUtf8) {
    codepage::WireDecoder decoder("UTF-8", codepage::Controls::Keep);
    EXPECT_EQ(decode(decoder, "\xcf\xf0\xe8\xe2\xe5\xf2, world"), "Привет, world");
    EXPECT_EQ(decode(decoder, "\xb8\xa8"), "ёЁ");
}

TEST(WireDecoder, ControlsInCaretNotationForTerminals) {
    codepage::WireDecoder terminal("UTF-8", codepage::Controls::CaretNotation);
    EXPECT_EQ(decode(terminal, "a\x1b[2Jb\n\x7f"), "a^[[2Jb^J^?");
    codepage::WireDecoder widget("UTF-8", codepage::Controls::Keep);
    EXPECT_EQ(decode(widget, "a\tb"), "a\tb");
}

// Plain ASCII is taken eight bytes at a time: a byte that needs its table form
// must be found at every place of a word, and the bytes either side of it kept.
TEST(WireDecoder, EveryByteNeedingItsFormIsFoundAtEveryPlaceOfALongText) {
    codepage::WireDecoder terminal("UTF-8", codepage::Controls::CaretNotation);
    struct Case {
        char byte;
        std::string form;
    };
    const Case cases[] = {{'\0', "^@"}, {'\x1f', "^_"}, {'\x7f', "^?"}, {'\x80', "Ђ"}, {'\xff', "я"}};
    const std::string plain = " ~0123456789abcdefghijklmnopqrstu";   // the range's first and last byte too
    for (const Case& c : cases) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string wire = plain;
            wire[at] = c.byte;
            std::string expected = plain.substr(0, at) + c.form + plain.substr(at + 1);
            EXPECT_EQ(decode(terminal, wire), expected)
                << "byte " << int(static_cast<unsigned char>(c.byte)) << " at " << at;
        }
    }
    EXPECT_EQ(decode(terminal, plain), plain);
}

// The Windows console's OEM code page, as CharToOemA converts for a Russian system.
TEST(WireDecoder, Cp866ForTheWindowsConsole) {
    codepage::WireDecoder oem("CP866", codepage::Controls::CaretNotation);
    EXPECT_EQ(decode(oem, "\xcf\xf0\xe8\xe2\xe5\xf2 \xb8\xa8 \x1b"), "\x8f\xe0\xa8\xa2\xa5\xe2 \xf1\xf0 ^[");
}

TEST(WireDecoder, UndefinedByteAndAsciiTargetGiveQuestionMark) {
    codepage::WireDecoder utf8("UTF-8", codepage::Controls::Keep);
    EXPECT_EQ(decode(utf8, "\x98"), "?");
    codepage::WireDecoder ascii("ASCII", codepage::Controls::Keep);
    EXPECT_EQ(decode(ascii, "\xcf!"), "?!");
}

TEST(WireDecoder, NeverCutsACharacterInHalf) {
    codepage::WireDecoder decoder("UTF-8", codepage::Controls::Keep);
    EXPECT_EQ(decode(decoder, "\xcf\xf0\xe8", 4), "П");   // room for 3 bytes: one 2-byte letter
}

// Every room from none to more than the whole text: the longest run of whole
// characters that fits, never a byte past the buffer.
TEST(WireDecoder, FillsEveryRoomWithWholeCharacters) {
    codepage::WireDecoder decoder("UTF-8", codepage::Controls::CaretNotation);
    const std::string wire =
        "a\xcf\x1b"
        "b\xf0\xe8\n"
        "cd\xe2\xe5\xf2 efgh\xcf\xf0";
    const std::string whole = decode(decoder, wire);
    ASSERT_EQ(whole, "aП^[bри^Jcdвет efghПр");
    for (std::size_t cap = 0; cap <= whole.size() + 2; ++cap) {
        std::string part = decode(decoder, wire, cap);
        std::size_t room = cap == 0 ? 0 : cap - 1;
        EXPECT_LE(part.size(), room) << "cap " << cap;
        EXPECT_EQ(part, whole.substr(0, part.size())) << "cap " << cap;
        if (part.size() == whole.size()) continue;
        char lead = whole[part.size()];
        std::size_t next = (lead & 0x80) || lead == '^' ? 2 : 1;   // every form here is 1 or 2 bytes
        EXPECT_GT(part.size() + next, room) << "stopped early at cap " << cap;
    }
}

TEST(WireByteOf, EveryByteOfTheUpperHalfButOneHasItsCharacter) {
    // Code page 1251 leaves 0x98 undefined; every other byte is one character.
    int defined = 0;
    for (char32_t character = 0x80; character < 0x10000; ++character) {
        const int byte = codepage::wireByteOf(character);
        if (byte >= 0) {
            EXPECT_GE(byte, 0x80);
            ++defined;
        }
    }
    EXPECT_EQ(defined, 127);
    EXPECT_EQ(codepage::wireByteOf(U'Ё'), 0xA8);
    EXPECT_EQ(codepage::wireByteOf(U'я'), 0xFF);
    EXPECT_EQ(codepage::wireByteOf(U'№'), 0xB9);
    EXPECT_EQ(codepage::wireByteOf(U'\n'), '\n') << "the code page's own; sending it is the inputs' rule";
    EXPECT_EQ(codepage::wireByteOf(U'日'), -1);
}

}   // namespace
