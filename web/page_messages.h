// The messages between the chat page and the bridge: one JSON object per
// WebSocket text message, its kind in "type" (to the page) or its one key (from it).
//
//   page -> bridge
//     {"join": NICKNAME}        once; the bridge joins the Server with it
//     {"say": TEXT}             one ChatText
//   bridge -> page
//     {"type":"hello", "characters":S, "nicknameMax":49, "textMax":98, "palette":[C...],
//      "refusedCharacter":T, "nicknameFull":T, "textFull":T, "nicknameEmpty":T, "nicknameColon":T}
//                               at once: every character a text may hold, the limits in bytes,
//                               the nickname colours by index, the input's refusals and the
//                               nickname's faults, as the Client has them
//     {"type":"refused", "reason":R}          the join or the text broke a rule; nothing was sent
//     {"type":"full"}                         every place of the Server is held by browsers
//     {"type":"info", "text":T}               a line of the login's progress (the waiting line)
//     {"type":"failed"}                       the login failed; its last info line says why
//     {"type":"participants", "own":I, "nicknames":[N...]}
//                               the chat runs (sent again whenever somebody leaves); "" for one who left
//     {"type":"line", "role":"own"|"participant"|"notice", "participant":I, "nick":N, "text":T,
//      "time":"HH:MM:SS"}       one line of the chat list; a notice has only "text" and "time"
//     {"type":"title", "text":T}              the Client's window title
//     {"type":"ended"}                        the chat has ended; the Server connection is closed
//
// Every text is UTF-8 and goes onto the page as text, never as markup.
#pragma once

#include "dialog_port.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pagemessage {

// Why a join or a text was refused, as "reason" gives it.
inline constexpr const char* REASON_EMPTY = "empty";
inline constexpr const char* REASON_TOO_LONG = "too-long";
inline constexpr const char* REASON_NOT_IN_CODE_PAGE = "code-page";
inline constexpr const char* REASON_FORBIDDEN = "forbidden";
inline constexpr const char* REASON_NOT_NOW = "not-now";   // joined already, or not yet chatting

QByteArray hello();
QByteArray refused(const char* reason);
QByteArray full();
QByteArray info(const QString& text);
QByteArray failed();
QByteArray participants(int own, const QStringList& nicknames);
// utf8Text as the engine gives it: "NICKNAME: TEXT" for own and participants' lines.
QByteArray line(const char* utf8Text, const ChatLineParts& parts);
QByteArray title(const QString& text);
QByteArray ended();

// Every character a nickname or a text may hold: those the Client's input takes
// (code page 1251 without its control characters).
QString codePageCharacters();

}   // namespace pagemessage
