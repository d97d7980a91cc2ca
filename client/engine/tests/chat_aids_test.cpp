// What a chat window shows beside its lines: mentions, the participants panel, the
// date line, and the second window's offset.
#include "chat_aids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MentionTest, NamesTheNicknameAsAWordWithoutCase) {
    struct Case {
        const char* text;
        const char* nickname;
        bool named;
    };
    // A match counts only when no letter, digit or underscore touches it, which is why "@amber"
    // names amber and "amber_2" does not. Case is ignored for Cyrillic too, including ё, which
    // lies outside the contiguous а to я range in Unicode. A nickname without letters can match,
    // an empty one never does.
    const Case cases[] = {
        {"Аня, привет", "Аня", true},
        {"привет, аня!", "Аня", true},
        {"АНЯ", "аня", true},
        {"@amber look", "Amber", true},
        {"ёжик", "Ёжик", true},
        {"Анютка пришла", "Аня", false},
        {"Анюта", "Ан", false},
        {"amberly", "amber", false},
        {"xamber", "amber", false},
        {"amber_2 is here", "amber", false},
        {"it's amber2", "amber", false},
        {"smile :)", ":)", true},
        {"", "amber", false},
        {"amber", "", false},
        {"кот amber", "amber", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mentionsNickname(c.text, c.nickname), c.named) << '"' << c.text << "\" with " << c.nickname;
    }
}

TEST(ChatPeopleTest, RowsFollowTheRosterAndKeepThoseWhoLeft) {
    // The empty field 1 gets no row, so participant 3 sits in row 2: markGone takes the
    // participant's index and returns the row.
    const char* const nicknames[] = {"amber", "", "Борис", "cyan"};
    ChatPeople people;
    startPeople(people, ChatRoster{2, 4, nicknames});
    ASSERT_EQ(people.count, 3);
    char text[128];
    personText(people.rows[1], text, sizeof text);
    EXPECT_STREQ(text, "Борис (вы)");
    EXPECT_STREQ(ownNickname(people), "Борис");

    EXPECT_EQ(markGone(people, 3), 2);
    EXPECT_EQ(markGone(people, 3), -1) << "gone once";
    EXPECT_EQ(markGone(people, 1), -1) << "an empty field has no row";
    personText(people.rows[2], text, sizeof text);
    EXPECT_STREQ(text, "cyan (вышел из чата)");
    personText(people.rows[0], text, sizeof text);
    EXPECT_STREQ(text, "amber");

    // Each Cyrillic letter takes two bytes in UTF-8: "Бо" and the terminating zero fill five of
    // the six bytes, and a third letter would need seven.
    char small[6];
    personText(people.rows[1], small, sizeof small);
    EXPECT_EQ(std::string(small), "Бо") << "bounded, cut before a character that does not fit whole";
}

TEST(DayLineTest, ComesOnlyWhenTheDayChanges) {
    // Starts without a day, so the first call only remembers the date; later calls compare with
    // the day remembered last.
    ChatDay last;
    char text[96] = {};
    EXPECT_FALSE(dayLineDue(last, 2027, 1, 3, text, sizeof text)) << "the first line";
    EXPECT_FALSE(dayLineDue(last, 2027, 1, 3, text, sizeof text));
    ASSERT_TRUE(dayLineDue(last, 2027, 1, 4, text, sizeof text));
    EXPECT_STREQ(text, "Понедельник, 4 января 2027 г.");
    // A gap of more than a year still gives a single line, here for a leap day.
    ASSERT_TRUE(dayLineDue(last, 2028, 2, 29, text, sizeof text));
    EXPECT_STREQ(text, "Вторник, 29 февраля 2028 г.");
    EXPECT_FALSE(dayLineDue(last, 2028, 2, 29, text, sizeof text));
}

TEST(WindowSlotTest, EachFurtherClientOpensOffsetAndStaysOnTheScreen) {
    const WindowRect area{0, 0, 1000, 800};
    const WindowRect place{100, 100, 400, 300};
    const WindowRect first = offsetForSlot(place, 0, 30, area);
    EXPECT_EQ(first.left, 100);
    const WindowRect second = offsetForSlot(place, 1, 30, area);
    EXPECT_EQ(second.left, 130);
    EXPECT_EQ(second.top, 130);
    EXPECT_EQ(second.width, 400);
    // Far enough down, it starts again at the corner instead of leaving the screen.
    for (int slot = 0; slot < 40; ++slot) {
        // The slots run far enough to pass both limits: unwrapped, the top would exceed 500 at
        // slot 14 and the left 600 at slot 17.
        const WindowRect moved = offsetForSlot(place, slot, 30, area);
        EXPECT_LE(moved.top + moved.height, 800) << "slot " << slot;
        EXPECT_LE(moved.left + moved.width, 1000) << "slot " << slot;
    }
    // 14 steps of 30 from 100 give 520. A height of 300 allows a top of at most 500, so the top
    // restarts at 0, while a width of 400 allows a left of up to 600, so 520 stands.
    EXPECT_EQ(offsetForSlot(place, 14, 30, area).top, 0);
    EXPECT_EQ(offsetForSlot(place, 14, 30, area).left, 520) << "each way on its own";
    // At 1200 wide no left position fits into 1000, so even the negative left is kept; the top
    // still moves by one step.
    const WindowRect wide{-20, 100, 1200, 300};
    EXPECT_EQ(offsetForSlot(wide, 1, 30, area).left, -20) << "wider than the screen: not moved sideways";
    EXPECT_EQ(offsetForSlot(wide, 1, 30, area).top, 130);
}

}   // namespace
