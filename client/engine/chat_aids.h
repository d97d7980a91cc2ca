// What a chat window shows beside the lines themselves, shared by both front ends:
// the participants panel, the mentions of the user's own nickname, the date line
// between two days, and the offset of a second window of the same user.
//
// Every text is UTF-8, as the dialog port carries it.
#pragma once

#include "dialog_port.h"
#include "window_place.h"

#include <cstddef>

// True when `text` names `nickname` as a word of its own: not inside a longer word,
// letters compared without case (Latin and Cyrillic). An empty nickname is never named.
bool mentionsNickname(const char* text, const char* nickname);

// The participants panel: one row per participant the chat started with, in the
// roster's order; a row stays when its participant leaves and says so.
inline constexpr int PEOPLE_MAX = 64;
inline constexpr std::size_t PEOPLE_NICK_SIZE = 64;   // a nickname in UTF-8, the zero included

struct ChatPerson {
    int index = -1;   // the participant's table index
    char nickname[PEOPLE_NICK_SIZE] = {};
    bool own = false;
    bool gone = false;
};

struct ChatPeople {
    ChatPerson rows[PEOPLE_MAX];
    int count = 0;
};

// The rows of `roster`: each filled table field, the user's own marked.
void startPeople(ChatPeople& people, const ChatRoster& roster);
// The user's own nickname among the rows, "" when the roster gave none.
const char* ownNickname(const ChatPeople& people);
// Marks participant `index` as gone; returns its row, or -1 when it has none.
int markGone(ChatPeople& people, int index);
// The text a row shows: the nickname, "(вы)" after the user's own, "(вышел из чата)"
// after one who has left. Written into out (capacity cap, zero-terminated).
void personText(const ChatPerson& person, char* out, std::size_t cap);

// The day of the last line shown, so that a line of another day comes after a date line.
struct ChatDay {
    int year = 0;   // 0: no line yet
    int month = 0;
    int day = 0;
};

// Called before each line is shown, with the date it comes at. Returns true, with the
// date line in out ("Понедельник, 4 января 2027 г."), when a line was shown before on
// another day; the first line of a chat needs none. `last` becomes that date.
bool dayLineDue(ChatDay& last, int year, int month, int day, char* out, std::size_t cap);

// Where the chat window of the `slot`-th Client of the same user opens (slot 0 the
// first): `place` moved right and down by `step` pixels per slot, starting again at
// the work area's edge when a move would take it off the area; a window larger than
// the area that way is not moved that way.
WindowRect offsetForSlot(const WindowRect& place, int slot, int step, const WindowRect& workArea);
