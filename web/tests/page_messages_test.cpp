// What the page is told: each chat-list line in its parts, and the characters it may let be typed.
#include "nickname_palette.h"
#include "page_messages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject parsed(const QByteArray& message) { return QJsonDocument::fromJson(message).object(); }

TEST(PageMessages, ChatLinesComeInTheirParts) {
    // "кедр" takes 8 bytes in UTF-8; the text keeps its own colons and markup as they are.
    QJsonObject line = parsed(pagemessage::line("кедр: <b>a</b>: b", {ChatLineRole::Participant, 2, 8}));
    EXPECT_EQ(line.value("type").toString(), "line");
    EXPECT_EQ(line.value("role").toString(), "participant");
    EXPECT_EQ(line.value("participant").toInt(), 2);
    EXPECT_EQ(line.value("nick").toString(), QStringLiteral("кедр"));
    EXPECT_EQ(line.value("text").toString(), "<b>a</b>: b");

    QJsonObject own = parsed(pagemessage::line("anna: ", {ChatLineRole::Own, 0, 4}));
    EXPECT_EQ(own.value("role").toString(), "own");
    EXPECT_EQ(own.value("text").toString(), "");
    EXPECT_FALSE(own.contains("n"));
    EXPECT_FALSE(own.contains("id"));

    // Numbered for a page that comes back; an own line names the page's text it was.
    QJsonObject numbered = parsed(pagemessage::line("anna: hi", {ChatLineRole::Own, 0, 4}, 7, 3));
    EXPECT_EQ(numbered.value("n").toInteger(), 7);
    EXPECT_EQ(numbered.value("id").toInteger(), 3);
    EXPECT_FALSE(parsed(pagemessage::line("boris: hi", {ChatLineRole::Participant, 1, 5}, 8, 3)).contains("id"));

    QJsonObject notice = parsed(pagemessage::line("Ошибка! Получено пустое сообщение!", {}));
    EXPECT_EQ(notice.value("role").toString(), "notice");
    EXPECT_EQ(notice.value("text").toString(), QStringLiteral("Ошибка! Получено пустое сообщение!"));
    EXPECT_FALSE(notice.contains("nick"));
}

TEST(PageMessages, HelloNamesEveryTypeableCharacterOfTheCodePage) {
    const QString characters = pagemessage::codePageCharacters();
    for (QChar c : QStringLiteral(" ?:azAZ09АЯаяЁё№€«»")) EXPECT_TRUE(characters.contains(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("\n\t日ę")) EXPECT_FALSE(characters.contains(c)) << int(c.unicode());
    // 0x20 to 0xFF without DEL, less the one byte code page 1251 leaves without a character.
    EXPECT_EQ(characters.size(), 224 - 1 - 1);
    QJsonObject hello = parsed(pagemessage::hello());
    EXPECT_EQ(hello.value("nicknameMax").toInt(), 49);
    EXPECT_EQ(hello.value("textMax").toInt(), 98);
    // The Client's own palette, in both shades.
    EXPECT_EQ(hello.value("palette").toArray().size(), NICKNAME_PALETTE_SIZE);
    EXPECT_EQ(hello.value("darkPalette").toArray().size(), NICKNAME_PALETTE_SIZE);
    EXPECT_EQ(hello.value("palette").toArray().at(0).toString(), QStringLiteral("#1c63c9"));
    EXPECT_EQ(hello.value("darkPalette").toArray().at(0).toString(), QStringLiteral("#6b9fea"));
    // The page tells the nickname's faults in the Client's words.
    EXPECT_EQ(hello.value("nicknameEmpty").toString(), QStringLiteral("Заполните поле \"ник\""));
    EXPECT_EQ(hello.value("nicknameColon").toString(), QStringLiteral("В нике не должно быть символа \":\""));
}

}   // namespace
