// The chat window at a glance: who said what and when, the sign for lines below,
// the inputs' refusals, a window that grows and is remembered, and how a closed
// chat looks. The real engine fills the list; there is no connection.
#include "chat_dialog.h"
#include "chat_list_box.h"
#include "dialog_bridge.h"
#include "dialog_test_support.h"
#include "fake_engine.h"
#include "input_guard.h"
#include "login_dialog.h"
#include "nickname_palette.h"
#include "traffic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// amber (0), birch (1, this client) and cedar (2).
class ChatLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops every value stored under this organisation and application name, so a size saved
        // by an earlier test or run cannot reach the window opened next.
        QSettings(QStringLiteral("lanchat"), QStringLiteral("lanchat-client")).clear();
        seatThreeInAChat(state);
    }

    // Uses EXPECT, not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value. On a second call the new dialog is constructed before the assignment destroys the old
    // one, so a test that reopens the chat resets the pointer first.
    ChatDialog* open() {
        dialog = std::make_unique<ChatDialog>(state, fakeEngine());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The tests that press shortcuts or compare focusWidget() need the window to be the active
        // one, not merely exposed.
        dialog->activateWindow();
        return dialog.get();
    }

    ChatListBox* list() { return dialog->control<ChatListBox>(CHAT_LIST); }
    QLineEdit* input() { return dialog->control<QLineEdit>(CHAT_INPUT); }
    QPushButton* sendButton() { return dialog->control<QPushButton>(CHAT_SEND_BUTTON); }
    // Reads a row through the model, so a test sees the stored role value whatever the delegate
    // paints.
    QVariant data(int row, int role) { return list()->model()->index(row, 0).data(role); }

    // A chat's worth of lines, so that the list scrolls.
    void fillList(int lines) {
        // One chunk is one complete wire line: the participant's number, a colon, the text and a
        // closing newline.
        for (int i = 0; i < lines; ++i) dispatchChunk(state, dialog.get(), "0:a line to scroll past\n");
        // The scroll range follows the list's layout, which may need events to run. A failure here
        // returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
        // test as well.
        ASSERT_TRUE(processEventsUntil([&] { return list()->verticalScrollBar()->maximum() > 0; }));
    }

    // Declared before the dialog and therefore destroyed after it: the dialog is built on this
    // state.
    ClientState state;
    std::unique_ptr<ChatDialog> dialog;
};

QColor colourOf(int participant) {
    const NicknameColour c = nicknameColour(participant);
    return QColor(c.red, c.green, c.blue);
}

// Finds the range with exactly this start and length that does, or does not, set a text colour.
// The flag is needed because one line carries several ranges, such as bold over the whole line and
// colour over the nickname. The result points into the caller's list, so that list must stay in a
// named variable; nullptr means no such range.
const QTextLayout::FormatRange* rangeAt(const QList<QTextLayout::FormatRange>& formats, int start, int length,
                                        bool withForeground) {
    for (const QTextLayout::FormatRange& range : formats) {
        if (range.start == start && range.length == length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush) == withForeground)
            return &range;
    }
    return nullptr;
}

TEST_F(ChatLooksTest, EachLineSaysWhoAndWhenBesideItsUnchangedText) {
    open();
    // Only the first colon separates the number from the text: "2:a:b" is participant 2 saying
    // "a:b". The two lines arrive in one chunk and must still become two rows.
    dispatchChunk(state, dialog.get(), "0:hi\n2:a:b\n");
    sendChatText(state, "mine", dialog.get());   // no connection: the echo, then the error
    // Two received lines, the echo of the sent one and the error notice make four rows.
    ASSERT_EQ(list()->count(), 4);
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    const QString texts[] = {u("amber: hi"), u("cedar: a:b"), u("birch: mine")};
    const ChatLineRole roles[] = {ChatLineRole::Participant, ChatLineRole::Participant, ChatLineRole::Own,
                                  ChatLineRole::Notice};
    for (int row = 0; row < 4; ++row) {
        // The notice in row 3 has no entry in texts; its beginning is checked after the loop.
        if (row < 3) {
            EXPECT_EQ(list()->line(row), texts[row]) << "the time is not part of the text";
        }
        EXPECT_TRUE(clock.match(data(row, TemplateListBox::TimeRole).toString()).hasMatch()) << row;
        EXPECT_EQ(data(row, TemplateListBox::ChatRoleRole).toInt(), static_cast<int>(roles[row])) << row;
    }
    EXPECT_TRUE(list()->line(3).startsWith(u("Ошибка отправления текста"))) << list()->line(3).toStdString();

    // The nickname in its owner's colour; the own line bold; the notice dim and italic.
    const auto amber = list()->lineFormats(0);
    // "amber" is characters 0 to 4, hence start 0 and length 5. The other two nicknames are five
    // letters long as well, so the same range serves each row.
    ASSERT_NE(rangeAt(amber, 0, 5, true), nullptr);
    EXPECT_EQ(rangeAt(amber, 0, 5, true)->format.foreground().color(), colourOf(0));
    const auto cedar = list()->lineFormats(1);
    ASSERT_NE(rangeAt(cedar, 0, 5, true), nullptr);
    EXPECT_EQ(rangeAt(cedar, 0, 5, true)->format.foreground().color(), colourOf(2));
    EXPECT_NE(colourOf(0), colourOf(2));
    const auto own = list()->lineFormats(2);
    // "birch: mine" is 5 + 2 + 4 = 11 characters. The bold range spans them all and sets no
    // colour, so it is looked up apart from the nickname's coloured range.
    ASSERT_NE(rangeAt(own, 0, 11, false), nullptr);
    EXPECT_EQ(rangeAt(own, 0, 11, false)->format.fontWeight(), QFont::Bold);
    EXPECT_EQ(rangeAt(own, 0, 5, true)->format.foreground().color(), colourOf(1));
    const auto notice = list()->lineFormats(3);
    // A notice has no nickname to colour, so a single range carries both the italics and the dim
    // colour.
    ASSERT_EQ(notice.size(), 1);
    EXPECT_TRUE(notice[0].format.fontItalic());
    EXPECT_EQ(notice[0].format.foreground().color(), list()->dimColour());
    EXPECT_NE(list()->dimColour(), list()->palette().color(QPalette::Text));

    // A copy copies the line's text, not its time.
    list()->setFocus();
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("cedar: a:b"));
}

TEST_F(ChatLooksTest, PaintedRowsShowTheNicknameColourAndADimTime) {
    open();
    dispatchChunk(state, dialog.get(), "0:WWWWWWWWWWWW\n");
    // A selected row would be painted with highlight colours and spoil the pixel values measured
    // below.
    list()->clearSelection();
    const QRect row = list()->visualRect(list()->model()->index(0, 0));
    const QImage image = list()->viewport()->grab(row).toImage();
    const QColor amber = colourOf(0);
    int amberPixels = 0;
    int darkestTime = 255;
    int darkestText = 255;
    // Splits the row at the width of eight clock characters in the list's font: pixels left of it
    // count as the time, the rest as nickname and text.
    const int timeColumnEnd = QFontMetrics(list()->font()).horizontalAdvance(QStringLiteral("00:00:00"));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are added and must stay under 40, which lets slightly
            // blended edge pixels count. A pixel off by 10 in each channel gives 30 and counts;
            // one off by 15 in each gives 45 and does not.
            if (std::abs(pixel.red() - amber.red()) + std::abs(pixel.green() - amber.green()) +
                    std::abs(pixel.blue() - amber.blue()) <
                40)
                ++amberPixels;
            const int grey = qGray(pixel.rgb());
            // A reference, so the next line updates whichever of the two minimums this pixel
            // belongs to.
            int& darkest = x < timeColumnEnd ? darkestTime : darkestText;
            darkest = std::min(darkest, grey);
        }
    }
    EXPECT_GT(amberPixels, 5) << "the nickname is painted in its colour";
    EXPECT_LT(darkestTime, 235) << "the time is painted";
    // Lower grey is darker, so this assumes dark text on a light ground. With text as dark as 0,
    // the time's darkest pixel must lie between 41 and 234 to pass both this check and the one
    // above.
    EXPECT_GT(darkestTime, darkestText + 40) << "and is dimmer than the text";
}

TEST_F(ChatLooksTest, SignCountsLinesBelowWhileScrolledUpAndBringsThemIntoView) {
    open();
    ASSERT_NO_FATAL_FAILURE(fillList(60));
    EXPECT_TRUE(list()->unseenSign()->isHidden());

    // Away from the bottom, arriving lines are counted on the sign instead of scrolling the list.
    // The three lines of the next chunk give the 3 in its text.
    list()->verticalScrollBar()->setValue(0);
    dispatchChunk(state, dialog.get(), "2:one\n2:two\n0:three\n");
    ASSERT_TRUE(list()->unseenSign()->isVisible());
    EXPECT_EQ(list()->unseenSign()->text(), u("Новые строки ниже (3) ↓"));
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0) << "the reader's place is kept";

    // Focus is put in the input before the click, so the later check shows that clicking the sign
    // does not take it away.
    input()->setFocus();
    QTest::mouseClick(list()->unseenSign(), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil(
        [&] { return list()->verticalScrollBar()->value() == list()->verticalScrollBar()->maximum(); }));
    EXPECT_TRUE(list()->unseenSign()->isHidden());
    EXPECT_EQ(list()->unseenCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), input()) << "the next words typed go into the input";

    // The same from the keyboard.
    list()->verticalScrollBar()->setValue(0);
    dispatchChunk(state, dialog.get(), "2:four\n");
    ASSERT_TRUE(list()->unseenSign()->isVisible());
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list()->verticalScrollBar()->value(), list()->verticalScrollBar()->maximum());
    EXPECT_TRUE(list()->unseenSign()->isHidden());

    // Scrolled up again, sending brings the list down to what was sent.
    list()->verticalScrollBar()->setValue(0);
    input()->setText(QStringLiteral("sent"));
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] {
        // The maximum is read anew on each pass because the sent line adds rows. The test for a
        // value above 0 rules out a list with nothing to scroll, where value and maximum are both
        // 0.
        return list()->verticalScrollBar()->value() == list()->verticalScrollBar()->maximum() &&
               list()->verticalScrollBar()->value() > 0;
    }));
    EXPECT_TRUE(list()->unseenSign()->isHidden());
}

TEST_F(ChatLooksTest, PageKeysInTheInputPageThroughTheConversation) {
    open();
    ASSERT_NO_FATAL_FAILURE(fillList(60));
    QScrollBar* bar = list()->verticalScrollBar();
    // Taken once as the reference for the later positions; no line arrives during this test, so
    // the bottom does not move.
    const int bottom = bar->maximum();
    input()->setText(u("half typed"));
    input()->setFocus();
    QTest::keyClick(input(), Qt::Key_PageUp);
    const int onePageUp = bar->value();
    EXPECT_LT(onePageUp, bottom);
    // One key press moves by at most a page. With a bottom of 50 and a page step of 10, the bar
    // must end between 40 and 49.
    EXPECT_GE(onePageUp, bottom - bar->pageStep());
    QTest::keyClick(input(), Qt::Key_PageUp);
    const int twoPagesUp = bar->value();
    EXPECT_LT(twoPagesUp, onePageUp);
    QTest::keyClick(input(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), twoPagesUp);
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bottom);
    EXPECT_EQ(QApplication::focusWidget(), input());
    EXPECT_EQ(input()->text(), u("half typed"));
    EXPECT_EQ(input()->cursorPosition(), input()->text().size()) << "End alone is the input's";
}

// Scrolled to the top, the window grows until every line fits: the list has no
// scroll bar left to take the reader down, so the sign must go by itself.
TEST_F(ChatLooksTest, SignGoesOnceTheWindowGrowsToShowTheLinesBelow) {
    open();
    // Enough lines to scroll at the starting size, yet few enough that all of them fit once the
    // window is 500 pixels taller.
    ASSERT_NO_FATAL_FAILURE(fillList(25));
    list()->verticalScrollBar()->setValue(0);
    dispatchChunk(state, dialog.get(), "2:one\n2:two\n");
    ASSERT_TRUE(list()->unseenSign()->isVisible());

    dialog->resize(dialog->size() + QSize(0, 500));
    EXPECT_TRUE(processEventsUntil([&] { return list()->verticalScrollBar()->maximum() == 0; }));
    EXPECT_TRUE(processEventsUntil([&] { return list()->unseenSign()->isHidden(); }));
    EXPECT_EQ(list()->unseenCount(), 0);
}

TEST_F(ChatLooksTest, InputRefusesWhatNoMessageCanCarryAndSaysWhy) {
    open();
    input()->setFocus();
    QTest::keyClicks(input(), "ab");
    // The emoji is sent as the text of a key event, since no plain key stands for it. It takes two
    // UTF-16 units, yet must be refused and named as one character.
    QTest::sendKeyEvent(QTest::Click, input(), Qt::Key_unknown, QString::fromUtf8("😀"), Qt::NoModifier);
    EXPECT_EQ(input()->text(), u("ab"));
    EXPECT_EQ(dialog->inputGuard()->lastRefusal(), u("Этот символ нельзя отправить: 😀"));

    QGuiApplication::clipboard()->setText(u("x中ё café 😀"));
    QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
    // From the pasted text x, ё, the blank, c, a, f and the second blank survive after "ab", which
    // is why the result ends in a blank. The refusal switches to its plural wording and lists the
    // dropped characters in the order they stood.
    EXPECT_EQ(input()->text(), u("abxё caf ")) << "a paste keeps what can be sent";
    EXPECT_EQ(dialog->inputGuard()->lastRefusal(), u("Эти символы нельзя отправить: 中 é 😀"))
        << "and says what it left out";

    // These 98 letters are 98 bytes in code page 1251 but would be 196 in UTF-8, so the limit is
    // seen to count the bytes of the code page. One more letter is then refused.
    input()->setText(QString(98, QChar(0x0436)));
    QTest::keyClick(input(), Qt::Key_A);
    EXPECT_EQ(input()->text(), QString(98, QChar(0x0436))) << "98 bytes are one message";
    EXPECT_EQ(dialog->inputGuard()->lastRefusal(), u("В одно сообщение входит не больше 98 знаков"));

    // A letter typed as a letter and its combining mark is one code page 1251 byte.
    input()->clear();
    // U+0438 followed by U+0306 composes to the single character U+0439. The mark must not be
    // judged by itself, as code page 1251 has no byte for it.
    QTest::sendKeyEvent(QTest::Click, input(), Qt::Key_unknown, QString::fromUtf8("и\u0306"), Qt::NoModifier);
    EXPECT_EQ(input()->text(), u("й"));
}

TEST_F(ChatLooksTest, ACounterShowsWhatIsLeftNearTheEndOfOneMessage) {
    open();
    const QLabel* counter = dialog->bytesLeftCounter();
    // With 98 bytes to a message, 77 typed leaves 21 and the counter stays hidden, while 78 leaves
    // 20 and it appears. The rows sit on both sides of that edge, at empty and at full.
    const struct {
        QString text;
        bool shown;
        const char* left;
    } cases[] = {
        {QString(), false, ""},
        {QString(77, QLatin1Char('x')), false, ""},
        {QString(78, QChar(0x0436)), true, "20"},   // Cyrillic is one byte too
        {QString(98, QLatin1Char('x')), true, "0"},
    };
    for (const auto& c : cases) {
        input()->setText(c.text);
        EXPECT_EQ(counter->isVisible(), c.shown) << c.text.size() << " typed";
        if (c.shown) {
            EXPECT_EQ(counter->text(), QString::fromUtf8(c.left));
            EXPECT_LE(counter->geometry().right(), input()->rect().right()) << "inside the input, at its right end";
            // The right text margin has to be at least the counter's width, or long text would run
            // underneath it.
            EXPECT_GE(input()->textMargins().right(), counter->width()) << "the text ends before it";
        }
    }
}

TEST_F(ChatLooksTest, NicknameInputTakesFortyNineSendableCharacters) {
    LoginRequest request;
    DialogBridge bridge;
    // The request and the bridge are declared first so that they outlive the dialog built on them.
    auto login = std::make_unique<LoginDialog>(state, request, bridge, fakeEngine());
    login->show();
    auto* nick = login->control<QLineEdit>(LOGIN_NICK_INPUT);
    nick->setFocus();
    // Fills the nickname to its limit, so the next key must leave the text as it is and produce
    // the length refusal rather than the one about characters.
    nick->setText(QString(49, QLatin1Char('n')));
    QTest::keyClick(nick, Qt::Key_X);
    EXPECT_EQ(nick->text(), QString(49, QLatin1Char('n')));
    const auto* guard = nick->findChild<InputGuard*>();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->lastRefusal(), u("В ник входит не больше 49 знаков"));
    nick->clear();
    QTest::sendKeyEvent(QTest::Click, nick, Qt::Key_unknown, QString::fromUtf8("中"), Qt::NoModifier);
    EXPECT_TRUE(nick->text().isEmpty());
    EXPECT_EQ(guard->lastRefusal(), u("Этот символ нельзя отправить: 中"));
    QTest::keyClicks(nick, "a:b");
    EXPECT_EQ(nick->text(), u("a:b")) << "the colon is the Done step's to refuse";
}

TEST_F(ChatLooksTest, WindowGrowsFromItsTemplateSizeAndIsRememberedWhereItWasLeft) {
    open();
    const QSize templateSize = dialog->size();
    // A restored window is fitted into its screen: this one must hold the largest size used here.
    const QSize screen = dialog->screen()->availableGeometry().size();
    // The largest size used below is the template plus 200 by 100. On a smaller screen the size
    // checks would fail for a reason unrelated to the dialog, so the test stops here and reports
    // both sizes.
    ASSERT_TRUE(screen.width() >= templateSize.width() + 200 && screen.height() >= templateSize.height() + 100)
        << "the screen is " << screen.width() << " x " << screen.height() << ", the window's template "
        << templateSize.width() << " x " << templateSize.height();
    EXPECT_EQ(dialog->minimumSize(), templateSize);
    EXPECT_GT(dialog->maximumSize().width(), 4000);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect listAtStart = list()->geometry();
    const QRect inputAtStart = input()->geometry();
    const QRect sendAtStart = sendButton()->geometry();

    dialog->resize(templateSize + QSize(200, 100));
    ASSERT_TRUE(processEventsUntil([&] { return dialog->size() == templateSize + QSize(200, 100); }));
    // Moving only the right and bottom edges means the top left corner stays and the list takes
    // all the added width and height.
    EXPECT_EQ(list()->geometry(), listAtStart.adjusted(0, 0, 200, 100)) << "the list takes the room";
    // The input moves down by the added height and widens by the added width, keeping its own
    // height; the button below only moves.
    EXPECT_EQ(input()->geometry(), inputAtStart.translated(0, 100).adjusted(0, 0, 200, 0));
    EXPECT_EQ(sendButton()->geometry(), sendAtStart.translated(200, 100)) << "Send keeps to the corner";

    // Qt bounds a requested size by the minimum size, here the template's, so the result is
    // checked without waiting for events.
    dialog->resize(10, 10);
    EXPECT_EQ(dialog->size(), templateSize) << "never below the template";

    dialog->resize(templateSize + QSize(150, 60));
    ASSERT_TRUE(processEventsUntil([&] { return dialog->size() == templateSize + QSize(150, 60); }));
    dialog->done(0);
    // The old window must be gone before open() constructs the next one, so that this counts as a
    // new start and not as a second window beside the first. SetUp does not run again, so what was
    // stored on closing is still there.
    dialog.reset();
    open();
    EXPECT_EQ(dialog->size(), templateSize + QSize(150, 60)) << "the next start opens as it was left";
}

TEST_F(ChatLooksTest, ClosedChatLetsInputAndSendLookDisabledAndKeepsTheText) {
    int ends[2] = {-1, -1};
    // A connected pair of local sockets stands in for the network: ends[0] becomes the client's
    // socket and ends[1] plays the server.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // Set before open(), so the dialog is constructed with a connection already in place.
    setSocket(state, ends[0]);
    open();
    input()->setFocus();
    QTest::keyClicks(input(), "half a sen");
    EXPECT_FALSE(input()->isReadOnly());
    EXPECT_TRUE(sendButton()->isEnabled());

    // Closing the peer makes reads on ends[0] report end of stream, which the client notices only
    // while events run; hence the wait on the next line.
    close(ends[1]);   // the server ends the connection: the chat closes
    EXPECT_TRUE(processEventsUntil([&] { return !sendButton()->isEnabled(); }));
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(input()->text(), u("half a sen"));
    // The input takes on the disabled text colour without being disabled, which is why the typing
    // below still changes its text.
    EXPECT_EQ(input()->palette().color(QPalette::Active, QPalette::Text),
              input()->palette().color(QPalette::Disabled, QPalette::Text));
    QTest::keyClicks(input(), "t ");
    EXPECT_EQ(input()->text(), u("half a sent ")) << "the input still edits";
    EXPECT_TRUE(dialog->isVisible()) << "a blank typed into the message under way ends nothing";

    // Cleared by hand, the input is empty: the space bar does what the last line says.
    QTest::keyClick(input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input(), Qt::Key_Backspace);
    EXPECT_TRUE(input()->text().isEmpty());
    // The same key that was ordinary text after "half a sent" now ends the dialog with result 0,
    // because the input is empty. The input must stay empty too: the blank is used up, not
    // inserted.
    const int result = execWhile(*dialog, [&] { QTest::keyClick(input(), Qt::Key_Space); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(input()->text().isEmpty());

    // The dialog goes before its descriptor is closed, so nothing still watches a number the
    // system may hand out again. ends[1] was closed above and must not be closed twice.
    dialog.reset();
    close(ends[0]);
}

TEST_F(ChatLooksTest, LoginInformationFollowsItsNewestLineAndShowsLongOnesWhole) {
    LoginRequest request;
    DialogBridge bridge;
    auto login = std::make_unique<LoginDialog>(state, request, bridge, fakeEngine());
    login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login.get()));
    auto* info = login->control<TemplateListBox>(LOGIN_INFO_LIST);
    info->show();
    const QString longLine = u("Ошибка! Неверный адрес или сервера на этом адресе не существует!");
    // These are rows 0 to 29, so the long line appended next is row 30, the index used in the
    // checks below.
    for (int i = 0; i < 30; ++i) login->appendLine(LOGIN_INFO_LIST, "Сервер продолжает искать клиентов...");
    login->appendLine(LOGIN_INFO_LIST, longLine.toUtf8().constData());
    QScrollBar* bar = info->verticalScrollBar();
    // A maximum above 0 is required as well, since an unscrollable list would satisfy value ==
    // maximum without following anything.
    EXPECT_TRUE(processEventsUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << "the newest line is in view";
    EXPECT_EQ(info->model()->index(30, 0).data(Qt::ToolTipRole).toString(), longLine);
    // At least two line heights shows that the row was wrapped; a cut line would be about one line
    // high.
    EXPECT_GE(info->rowHeight(30), 2 * info->fontMetrics().lineSpacing())
        << "a line wider than the list wraps, nothing is cut";
}

}   // namespace
