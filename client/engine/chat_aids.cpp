#include "chat_aids.h"

#include <cstdio>
#include <cstring>

namespace {

// One character of UTF-8 at `s` (which is not at its end): its code point, and how
// many bytes it took. A broken sequence counts as one byte of its own value.
unsigned decode(const char* s, int* length) {
    const auto byte = [s](int i) { return static_cast<unsigned char>(s[i]); };
    const unsigned first = byte(0);
    if (first >= 0xC0 && first < 0xE0 && (byte(1) & 0xC0) == 0x80) {
        *length = 2;
        return ((first & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (first >= 0xE0 && first < 0xF0 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
        *length = 3;
        return ((first & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    *length = 1;
    return first;
}

// The lower case of the letters people type in a nickname here: Latin and Cyrillic.
unsigned lower(unsigned c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;   // А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 80;   // Ё, Ђ..Џ
    return c;
}

// Part of a word: a letter or digit of any script (everything from U+0080 up counts as
// one, which keeps "Аня" inside "Анютка" whole), or the underscore.
bool isWordPart(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Whether `nickname` starts at `text`, without case; its length in text's bytes goes to *length.
bool startsWith(const char* text, const char* nickname, std::size_t* length) {
    const char* t = text;
    const char* n = nickname;
    while (*n != '\0') {
        if (*t == '\0') return false;
        int tLength = 0, nLength = 0;
        if (lower(decode(t, &tLength)) != lower(decode(n, &nLength))) return false;
        t += tLength;
        n += nLength;
    }
    *length = static_cast<std::size_t>(t - text);
    return true;
}

// The code point that ends just before `at`, for the word test; 0 at the start.
unsigned previousCharacter(const char* text, const char* at) {
    if (at == text) return 0;
    const char* start = at - 1;
    while (start > text && (static_cast<unsigned char>(*start) & 0xC0) == 0x80 && at - start < 3) --start;
    int length = 0;
    return decode(start, &length);
}

// A text cut to fit ends before a character that no longer fits whole.
void endAtCharacter(char* out) {
    std::size_t length = std::strlen(out);
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return;
    const auto lead = static_cast<unsigned char>(out[start - 1]);
    const std::size_t whole = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length - (start - 1) < whole) out[start - 1] = '\0';
}

void copyBounded(char* out, std::size_t cap, const char* text) {
    if (cap == 0) return;
    if (static_cast<std::size_t>(std::snprintf(out, cap, "%s", text)) >= cap) endAtCharacter(out);
}

}   // namespace

bool mentionsNickname(const char* text, const char* nickname) {
    if (text == nullptr || nickname == nullptr || nickname[0] == '\0') return false;
    // A nickname that is itself no word (":)") is named wherever it stands.
    int firstLength = 0;
    const bool wordStart = isWordPart(decode(nickname, &firstLength));
    const std::size_t nickLength = std::strlen(nickname);
    int lastLength = 0;
    const char* last = nickname + nickLength - 1;
    while (last > nickname && (static_cast<unsigned char>(*last) & 0xC0) == 0x80) --last;
    const bool wordEnd = isWordPart(decode(last, &lastLength));
    for (const char* at = text; *at != '\0';) {
        std::size_t length = 0;
        if (startsWith(at, nickname, &length)) {
            int nextLength = 0;
            const bool before = !wordStart || !isWordPart(previousCharacter(text, at));
            const bool after = !wordEnd || at[length] == '\0' || !isWordPart(decode(at + length, &nextLength));
            if (before && after) return true;
        }
        int step = 0;
        decode(at, &step);
        at += step;
    }
    return false;
}

void startPeople(ChatPeople& people, const ChatRoster& roster) {
    people.count = 0;
    for (int index = 0; index < roster.count && people.count < PEOPLE_MAX; ++index) {
        const char* nickname = roster.nicknames != nullptr ? roster.nicknames[index] : nullptr;
        if (nickname == nullptr || nickname[0] == '\0') continue;
        ChatPerson& person = people.rows[people.count++];
        person = ChatPerson{};
        person.index = index;
        copyBounded(person.nickname, sizeof person.nickname, nickname);
        person.own = index == roster.ownIndex;
    }
}

const char* ownNickname(const ChatPeople& people) {
    for (int row = 0; row < people.count; ++row)
        if (people.rows[row].own) return people.rows[row].nickname;
    return "";
}

int markGone(ChatPeople& people, int index) {
    for (int row = 0; row < people.count; ++row) {
        if (people.rows[row].index == index && !people.rows[row].gone) {
            people.rows[row].gone = true;
            return row;
        }
    }
    return -1;
}

void personText(const ChatPerson& person, char* out, std::size_t cap) {
    if (cap == 0) return;
    const int length = std::snprintf(out, cap, "%s%s", person.nickname,
                                     person.gone ? " (вышел из чата)" : (person.own ? " (вы)" : ""));
    if (length >= 0 && static_cast<std::size_t>(length) >= cap) endAtCharacter(out);
}

bool dayLineDue(ChatDay& last, int year, int month, int day, char* out, std::size_t cap) {
    const bool due = last.year != 0 && (last.year != year || last.month != month || last.day != day);
    last = ChatDay{year, month, day};
    if (!due || month < 1 || month > 12) return false;
    static const char* const MONTHS[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    static const char* const WEEKDAYS[] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                           "Четверг",     "Пятница",     "Суббота"};
    // The weekday of a Gregorian date (Sakamoto's rule), 0 for Sunday.
    static const int MONTH_OFFSETS[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = month < 3 ? year - 1 : year;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + MONTH_OFFSETS[month - 1] + day) % 7;
    if (cap > 0) std::snprintf(out, cap, "%s, %d %s %d г.", WEEKDAYS[weekday], day, MONTHS[month - 1], year);
    return true;
}

WindowRect offsetForSlot(const WindowRect& place, int slot, int step, const WindowRect& workArea) {
    // Each way on its own: a window wider (taller) than the area stays where it is
    // that way, and one that would leave the area starts again at its edge.
    const auto along = [slot, step](int start, int size, int areaStart, int areaSize) {
        if (size > areaSize) return start;
        for (int i = 0; i < slot; ++i) {
            start += step;
            if (start + size > areaStart + areaSize) start = areaStart;
        }
        return start;
    };
    WindowRect moved = place;
    moved.left = along(place.left, place.width, workArea.left, workArea.width);
    moved.top = along(place.top, place.height, workArea.top, workArea.height);
    return moved;
}
