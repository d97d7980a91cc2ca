// The messages between the chat page and the bridge: one JSON object per
// WebSocket text message, its kind in "type" (to the page) or its one key (from it).
//
//   page -> bridge
//     {"join": NICKNAME}        once; the bridge joins the Server with it
//     {"say": TEXT, "id":N}     one ChatText; N (optional, rising from 1) names it, so that a page
//                               that comes back can send again what the bridge had not taken
//     {"resume": TOKEN, "after":L}
//                               instead of joining: back to the session TOKEN names, having shown
//                               its lines up to number L (0 after a reload)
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
//     {"type":"session", "token":K}           joined: K brings a page that comes back to this session
//     {"type":"waiting", "taken":T, "wanted":W} the Server's count while waiting (W 0: not typed yet)
//     {"type":"late", "live":N}               the chat began without this participant (N -1: its
//                                             count is full); nothing was connected
//     {"type":"resumed", "nickname":N, "lastSay":I, "lines":L}
//                               the page is back in its session: the Server connection was kept;
//                               the state follows (title, waiting lines or participants), then
//                               the lines after the page's "after"; I is the last "say" id taken,
//                               L the number of the newest line
//     {"type":"gone"}                         no session has the token: its place is gone
//     {"type":"taken"}                        another page took this session over
//     {"type":"line", "role":"own"|"participant"|"notice", "participant":I, "nick":N, "text":T,
//      "time":"HH:MM:SS", "n":L, "id":I}
//                               one line of the chat list, numbered L from 1; a notice has only
//                               "text", "time" and "n"; an own one "id", its "say" id, when it had one
//     {"type":"pending", "n":L}               own line L is not yet all sent to the Server
//     {"type":"sent"}                         every own line is sent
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
QByteArray line(const char* utf8Text, const ChatLineParts& parts, qint64 number = 0, qint64 sayId = 0);
QByteArray session(const QString& token);
QByteArray waitingCount(int taken, int wanted);
QByteArray late(int live);
QByteArray resumed(const QString& nickname, qint64 lastSay, qint64 lines);
QByteArray placeGone();
QByteArray takenOver();
QByteArray pending(qint64 number);
QByteArray sent();
QByteArray title(const QString& text);
QByteArray ended();

// Every character a nickname or a text may hold: those the Client's input takes
// (code page 1251 without its control characters).
QString codePageCharacters();

}   // namespace pagemessage
