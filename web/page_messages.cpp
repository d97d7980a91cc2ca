#include "page_messages.h"

#include "chat_protocol.h"
#include "codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace pagemessage {

namespace {

QByteArray message(const char* type, QJsonObject fields = {}) {
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QString text(const char* utf8, std::size_t length) {
    return QString::fromUtf8(utf8, static_cast<qsizetype>(length));
}

}  // namespace

QString codePageCharacters() {
    QString characters;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        const char wire[2] = {static_cast<char>(byte), '\0'};
        char utf8[codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE + 1] = {};
        const std::size_t length = codepage::utf8Decoder().decode(wire, 1, utf8, sizeof utf8);
        // A byte without a character of its own is shown as '?'; only a byte that
        // comes back from its character is one a participant can type.
        char back[2] = {};
        codepage::utf8ToWire(utf8, length, back, sizeof back);
        if (back[0] == wire[0]) characters += text(utf8, length);
    }
    return characters;
}

QByteArray hello() {
    static const QString characters = codePageCharacters();
    return message("hello", {{QStringLiteral("characters"), characters},
                             {QStringLiteral("nicknameMax"), NICK_MAX_LENGTH},
                             {QStringLiteral("textMax"), CHAT_TEXT_MAX_LENGTH}});
}

QByteArray refused(const char* reason) {
    return message("refused", {{QStringLiteral("reason"), QLatin1String(reason)}});
}

QByteArray full() { return message("full"); }

QByteArray info(const QString& line) { return message("info", {{QStringLiteral("text"), line}}); }

QByteArray failed() { return message("failed"); }

QByteArray participants(int own, const QStringList& nicknames) {
    return message("participants", {{QStringLiteral("own"), own},
                                    {QStringLiteral("nicknames"), QJsonArray::fromStringList(nicknames)}});
}

QByteArray line(const char* utf8Text, const ChatLineParts& parts) {
    const std::size_t length = std::strlen(utf8Text);
    if (parts.role == ChatLineRole::Notice || parts.nicknameLength + 2 > length) {
        return message("line", {{QStringLiteral("role"), QStringLiteral("notice")},
                                {QStringLiteral("text"), text(utf8Text, length)}});
    }
    // "NICKNAME: TEXT": the nickname, then the text after the ": " the engine puts between.
    const std::size_t textStart = parts.nicknameLength + 2;
    return message("line",
                   {{QStringLiteral("role"),
                     parts.role == ChatLineRole::Own ? QStringLiteral("own") : QStringLiteral("participant")},
                    {QStringLiteral("participant"), parts.participant},
                    {QStringLiteral("nick"), text(utf8Text, parts.nicknameLength)},
                    {QStringLiteral("text"), text(utf8Text + textStart, length - textStart)}});
}

QByteArray title(const QString& line) { return message("title", {{QStringLiteral("text"), line}}); }

QByteArray ended() { return message("ended"); }

}  // namespace pagemessage
