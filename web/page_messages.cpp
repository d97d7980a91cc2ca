/*
 * Builds the JSON messages the bridge sends to the page. The functions for the single messages
 * gather their fields and hand them to message(), which adds the kind and turns the object into
 * bytes, so the wire form is decided in one place. Engine lines come in as UTF-8 and are cut by
 * byte lengths, other texts as QString. Nothing is kept between calls but the character list that
 * hello() works out once.
 */
#include "page_messages.h"

#include "chat_protocol.h"
#include "codepage.h"
#include "input_rules.h"
#include "nickname_palette.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace pagemessage {

namespace {

// The kind goes in last, so it would replace a field that was also called "type". It is read as
// Latin-1, so kinds have to stay plain ASCII.
QByteArray message(const char* type, QJsonObject fields = {}) {
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

// The length counts bytes and no terminator is needed, so a part of a longer line can be converted
// where it stands.
QString text(const char* utf8, std::size_t length) { return QString::fromUtf8(utf8, static_cast<qsizetype>(length)); }

// "#rrggbb", as CSS takes it.
QString colourName(const NicknameColour& colour) {
    // Two digits for each part, padded with a zero: 28, 99, 201 gives "#1c63c9". Without the
    // padding a 5 would come out as "5" and the string would be too short.
    return QString::asprintf("#%02x%02x%02x", colour.red, colour.green, colour.blue);
}

}   // namespace

// Decodes each byte alone and keeps its character only if inputrules::wireByte() leads back to the
// same byte. 0x3F gives '?', which leads back to 0x3F, and stays; a higher byte that is merely
// shown as '?' leads to 0x3F as well, not to itself, and is dropped.
QString codePageCharacters() {
    QString characters;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const char wire[1] = {static_cast<char>(byte)};
        char utf8[codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE + 1] = {};
        const std::size_t length = codepage::utf8Decoder().decode(wire, 1, utf8, sizeof utf8);
        const QString character = text(utf8, length);
        // A byte without a character of its own is shown as '?': only one that the
        // Client's input takes for its own character is one a participant can type.
        const QList<uint> code = character.toUcs4();
        // The size is tested first, as code[0] needs an element to read.
        if (code.size() == 1 && inputrules::wireByte(static_cast<char32_t>(code[0])) == byte) characters += character;
    }
    return characters;
}

QByteArray hello() {
    // Worked out on the first call and kept: the list is the same for every page.
    static const QString characters = codePageCharacters();
    // Both shades: the page follows the browser's light or dark scheme.
    QJsonArray palette;
    QJsonArray darkPalette;
    // One loop fills both arrays, so an index means the same nickname's colour in either.
    for (int index = 0; index < NICKNAME_PALETTE_SIZE; ++index) {
        palette.append(colourName(nicknameColour(index, Backdrop::Light)));
        darkPalette.append(colourName(nicknameColour(index, Backdrop::Dark)));
    }
    return message("hello",
                   {{QStringLiteral("characters"), characters},
                    {QStringLiteral("nicknameMax"), NICK_MAX_LENGTH},
                    {QStringLiteral("textMax"), CHAT_TEXT_MAX_LENGTH},
                    {QStringLiteral("palette"), palette},
                    {QStringLiteral("darkPalette"), darkPalette},
                    {QStringLiteral("refusedCharacter"), QString::fromUtf8(inputrules::REFUSED_CHARACTER_TEXT)},
                    {QStringLiteral("nicknameFull"), QString::fromUtf8(inputrules::NICK_INPUT_FULL_TEXT)},
                    {QStringLiteral("nicknameEmpty"), QString::fromUtf8(inputrules::NICK_EMPTY_TEXT)},
                    {QStringLiteral("nicknameColon"), QString::fromUtf8(inputrules::NICK_COLON_TEXT)},
                    {QStringLiteral("textFull"), QString::fromUtf8(inputrules::CHAT_INPUT_FULL_TEXT)}});
}

QByteArray refused(const char* reason) {
    return message("refused", {{QStringLiteral("reason"), QLatin1String(reason)}});
}

QByteArray full() { return message("full"); }

QByteArray info(const QString& line) { return message("info", {{QStringLiteral("text"), line}}); }

QByteArray failed() { return message("failed"); }

// An empty nickname keeps its place in the array, so the indices of those after it do not shift.
QByteArray participants(int own, const QStringList& nicknames) {
    return message("participants", {{QStringLiteral("own"), own},
                                    {QStringLiteral("nicknames"), QJsonArray::fromStringList(nicknames)}});
}

QByteArray line(const char* utf8Text, const ChatLineParts& parts, qint64 number, qint64 sayId) {
    const std::size_t length = std::strlen(utf8Text);
    // strnlen stops at the end of the array, so a time that fills it without a terminator is not
    // read past.
    const QString time = QString::fromLatin1(parts.time,
                                             static_cast<qsizetype>(strnlen(parts.time, sizeof parts.time)));
    QJsonObject fields{{QStringLiteral("time"), time}};
    if (number > 0) fields.insert(QStringLiteral("n"), number);
    // A line too short for its nickname and the ": " goes out whole as a notice; otherwise the
    // unsigned length - textStart below would wrap round. "anna: " has 6 bytes and 4 + 2 is not
    // more than 6, so it still counts as a chat line, with an empty text.
    if (parts.role == ChatLineRole::Notice || parts.nicknameLength + 2 > length) {
        fields.insert(QStringLiteral("role"), QStringLiteral("notice"));
        fields.insert(QStringLiteral("text"), text(utf8Text, length));
        return message("line", fields);
    }
    // "NICKNAME: TEXT": the nickname, then the text after the ": " the engine puts between.
    const std::size_t textStart = parts.nicknameLength + 2;
    const bool own = parts.role == ChatLineRole::Own;
    fields.insert(QStringLiteral("role"), own ? QStringLiteral("own") : QStringLiteral("participant"));
    fields.insert(QStringLiteral("participant"), parts.participant);
    fields.insert(QStringLiteral("nick"), text(utf8Text, parts.nicknameLength));
    fields.insert(QStringLiteral("text"), text(utf8Text + textStart, length - textStart));
    // An id given with another participant's line is left out: it names a text this page sent
    // itself.
    if (own && sayId > 0) fields.insert(QStringLiteral("id"), sayId);
    return message("line", fields);
}

QByteArray session(const QString& token) { return message("session", {{QStringLiteral("token"), token}}); }

QByteArray waitingCount(int taken, int wanted) {
    return message("waiting", {{QStringLiteral("taken"), taken}, {QStringLiteral("wanted"), wanted}});
}

QByteArray late(int live) { return message("late", {{QStringLiteral("live"), live}}); }

QByteArray resumed(const QString& nickname, qint64 lastSay, qint64 lines) {
    return message("resumed", {{QStringLiteral("nickname"), nickname},
                               {QStringLiteral("lastSay"), lastSay},
                               {QStringLiteral("lines"), lines}});
}

QByteArray placeGone() { return message("gone"); }

QByteArray takenOver() { return message("taken"); }

QByteArray pending(qint64 number) { return message("pending", {{QStringLiteral("n"), number}}); }

QByteArray sent() { return message("sent"); }

QByteArray title(const QString& line) { return message("title", {{QStringLiteral("text"), line}}); }

QByteArray ended() { return message("ended"); }

}   // namespace pagemessage
