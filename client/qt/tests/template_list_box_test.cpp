// The template list boxes: one entry per line, long chat lines readable in full,
// and a chat list that follows its newest line only while the user is at the bottom.
#include "dialog_test_support.h"
#include "template_list_box.h"
#include "named_case.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// About the chat list's size in the chat dialog.
constexpr int LIST_WIDTH = 560;
constexpr int LIST_HEIGHT = 250;

std::unique_ptr<TemplateListBox> shownList(int horizontalExtent) {
    auto list = std::make_unique<TemplateListBox>(nullptr, true, horizontalExtent);
    list->resize(LIST_WIDTH, LIST_HEIGHT);
    list->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    return list;
}

struct WrapCase : NamedCase {
    QString text;
    bool wraps;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, EveryLineIsOneEntryReadableInFull) {
    auto list = shownList(0);
    list->appendLine(u("анна: первая"));
    list->appendLine(GetParam().text);
    list->appendLine(u("анна: последняя"));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->line(1), GetParam().text);

    const int oneRow = list->rowHeight(0);
    const int height = list->rowHeight(1);
    const QRect entry = list->visualRect(list->model()->index(1, 0));
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing may lie beyond the list's right edge";
    EXPECT_LE(entry.right(), list->viewport()->width());

    const QFontMetrics metrics(list->font());
    const int advance = metrics.horizontalAdvance(GetParam().text);
    if (!GetParam().wraps) {
        EXPECT_EQ(height, oneRow) << "a line that fits takes one row";
        return;
    }
    // Wrapped anywhere, the text needs at least this many rows of the entry's width.
    const int rows = (advance + entry.width() - 1) / entry.width();
    ASSERT_GE(rows, 2) << "the case must not fit on one row; advance " << advance;
    EXPECT_GE(height, oneRow + (rows - 1) * metrics.height())
        << "entry height " << height << " for a text of " << rows << " rows of " << oneRow;
    EXPECT_EQ(list->rowHeight(2), oneRow) << "the next line takes one row again";
}

const WrapCase WRAP_CASES[] = {
    {"Short", u("борис: привет"), false},
    {"LongRussianWords", u("борис: ") + u("Шщюжфыщ Жэюшщъ ").repeated(6) + u("Щжюфыэ"), true},
    {"OneLongWord", u("борис: ") + QString(98, QChar(0x0416)), true},
    {"LongestLatin", QString(49, QLatin1Char('W')) + u(": ") + QString(99, QLatin1Char('M')), true},
};

INSTANTIATE_TEST_SUITE_P(Lines, WrapTest, ::testing::ValuesIn(WRAP_CASES), caseName);

TEST(TemplateListBoxTest, WithAnExtentLinesScrollSidewaysInsteadOfWrapping) {
    auto list = shownList(LIST_WIDTH * 2);
    list->appendLine(u("короткая"));
    list->appendLine(QString(150, QChar(0x0416)));
    EXPECT_EQ(list->rowHeight(1), list->rowHeight(0));
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), LIST_WIDTH * 2 - list->viewport()->width())
        << "the list scrolls over exactly its extent";
}

void fill(TemplateListBox& list, int count) {
    for (int i = 0; i < count; ++i) {
        list.appendLine(u("строка ") + QString::number(list.count()));
    }
}

bool lastLineVisible(const TemplateListBox& list) {
    const QRect entry = list.visualRect(list.model()->index(list.count() - 1, 0));
    return list.viewport()->rect().contains(entry);
}

TEST(TemplateListBoxTest, FollowsTheNewestLineOnlyWhileTheViewIsAtTheBottom) {
    auto list = shownList(0);
    list->setFollowsNewestLine(true);
    QScrollBar* bar = list->verticalScrollBar();

    fill(*list, 100);
    ASSERT_TRUE(processEventsUntil([&] { return lastLineVisible(*list); }))
        << "at the bottom the newest line must come into view; value " << bar->value() << " of " << bar->maximum();

    // The user scrolls up to read: new lines leave the view where it is.
    bar->setValue(bar->maximum() / 3);
    const int readingAt = bar->value();
    const int rangeBefore = bar->maximum();
    fill(*list, 20);
    // The view would follow when the range grows for the new lines, or soon after.
    ASSERT_TRUE(processEventsUntil([&] { return bar->maximum() > rangeBefore; })) << "the range stays " << rangeBefore;
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(bar->value(), readingAt);
    EXPECT_FALSE(lastLineVisible(*list));

    // Back at the bottom, the view follows again.
    bar->setValue(bar->maximum());
    fill(*list, 20);
    EXPECT_TRUE(processEventsUntil([&] { return lastLineVisible(*list); }))
        << "value " << bar->value() << " of " << bar->maximum();
}

TEST(TemplateListBoxTest, ListsThatDoNotFollowStayAtTheTop) {
    auto list = shownList(400);
    fill(*list, 100);
    ASSERT_TRUE(processEventsUntil([&] { return list->verticalScrollBar()->maximum() > 0; }))
        << "100 lines never took a range";
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

}   // namespace
