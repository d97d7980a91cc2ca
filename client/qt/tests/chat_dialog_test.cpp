/*
 * Runs the chat dialog over one end of a local socket pair with a fake engine behind it, while the
 * test acts as server at the other end. The fixture prepares the client state first and then
 * open() builds and shows a dialog on that state, so a test can go on changing the state under a
 * running dialog. Input comes from simulated keys and clicks or from bytes written to the far end;
 * results are read from the controls and from the counters of FakeTraffic, a shared instance that
 * must be reset between measurements. Tests of socket watching wait for a condition, then let the
 * event loop pass again to show that nothing more fires.
 */
#include "chat_dialog.h"
#include "dialog_test_support.h"
#include "fake_engine.h"
#include "named_case.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A chat dialog over one end of a socket pair; the test plays the server at the other.
class ChatDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeTraffic::instance().reset();
        // ends[0] goes to the dialog and ends[1] stays with the test. If the pair can't be made,
        // the assertion leaves SetUp at once, both entries stay -1 and TearDown has nothing to
        // close.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        setSocket(state, ends[0]);
        // The user is entry 1, "anna", so a line sent by the user and one arriving with the prefix
        // "0:" belong to different people.
        state.ownIndex = 1;
        std::strcpy(state.nicknames[0], "boris");
        std::strcpy(state.nicknames[1], "anna");
        state.userCount = 2;
        state.closed = false;
    }

    // Creates the dialog only when a test asks for it, so that the test can change `state`
    // beforehand. The fixture owns the dialog; the returned pointer has the derived type, for
    // members that ChatDialog lacks, and is valid until TearDown.
    template <typename Dialog = ChatDialog>
    Dialog* open() {
        auto* opened = new Dialog(state, fakeEngine());
        dialog.reset(opened);
        dialog->show();
        // Focus and key tests need a window that is really on screen, hence the wait. EXPECT is
        // used because the ASSERT macros return without a value, which a function with a result
        // can't do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        return opened;
    }

    void TearDown() override {
        // The dialog goes first: it still watches ends[0], and a descriptor must not be closed
        // under a live notifier. An entry of -1 was never opened or has been closed by the test
        // already.
        dialog.reset();
        for (int& end : ends) {
            if (end >= 0) {
                close(end);
            }
        }
    }

    QLineEdit* input() { return dialog->control<QLineEdit>(CHAT_INPUT); }
    QPushButton* sendButton() { return dialog->control<QPushButton>(CHAT_SEND_BUTTON); }
    TemplateListBox* chatList() { return dialog->control<TemplateListBox>(CHAT_LIST); }
    const std::vector<std::string>& sent() { return FakeTraffic::instance().sent; }

    // Changes the state behind the dialog's back, with no event to tell it. Tests call this after
    // open(), so the dialog has to look at the state when the next key or click comes.
    void closeChat() {
        state.closed = true;
        // As the engine does on a broken connection.
        FakeTraffic::instance().closeOnSend = true;
    }

    ClientState state;
    int ends[2] = {-1, -1};
    std::unique_ptr<ChatDialog> dialog;
};

TEST_F(ChatDialogTest, ControlsStandAtTheirTemplatePlaces) {
    open();
    const DialogUnits& units = dialog->units();
    struct Expected {
        int number;
        QRect rect;
    };
    // Positions are in dialog units, converted by the dialog's own units so that the test holds
    // for whatever font is in use. The rightmost control ends at 307 + 75 = 382, which leaves 7
    // units to the dialog's width of 389.
    const Expected controls[] = {{1014, units.toPixels(7, 172, 323, 14)},
                                 {1015, units.toPixels(332, 172, 50, 14)},
                                 {1013, units.toPixels(7, 7, 297, 165)},
                                 {1020, units.toPixels(307, 7, 75, 165)}};
    for (const Expected& expected : controls) {
        QWidget* widget = dialog->control(expected.number);
        ASSERT_NE(widget, nullptr) << expected.number;
        EXPECT_EQ(widget->objectName(), QString::number(expected.number));
        EXPECT_EQ(widget->geometry(), expected.rect) << expected.number;
        EXPECT_TRUE(widget->isVisible());
    }
    EXPECT_EQ(dialog->size(), QSize(units.toPixelsX(389), units.toPixelsY(206)));
    EXPECT_EQ(dialog->minimumSize(), dialog->size()) << "never smaller than the template";
    EXPECT_EQ(sendButton()->text(), u("Отправить"));
    // Qt makes a push button in a dialog autoDefault unless told otherwise, and Enter in another
    // control could then press it as well.
    EXPECT_FALSE(sendButton()->autoDefault() || sendButton()->isDefault());
    EXPECT_EQ(chatList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(chatList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(chatList()->isSortingEnabled());
    // The focus starts in the message input with no click, and the Tab steps below depend on that
    // starting point.
    EXPECT_EQ(QApplication::focusWidget(), input());
    QTest::keyClick(input(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sendButton());
    QTest::keyClick(sendButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chatList());
}

struct TitleCase : NamedCase {
    const char* wireNickname;   // code page 1251
    const char* title;
};

class ChatTitleTest : public ChatDialogTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ChatTitleTest, TitleHoldsTheOwnNicknameAsPlainText) {
    // Must come before open(), so that the nickname is in place when the dialog is built.
    std::strcpy(state.nicknames[state.ownIndex], GetParam().wireNickname);
    open();
    EXPECT_EQ(dialog->windowTitle(), u(GetParam().title));
}

// The percent signs must come out unchanged, which fails if the nickname is ever used as a format
// string. The Cyrillic case has four bytes on the wire and four letters in the title.
const TitleCase TITLE_CASES[] = {
    {"Latin", "anna", "Чат (anna)"},
    {"Percent", "100%s%d", "Чат (100%s%d)"},
    {"Cyrillic", "\xC0\xED\xED\xE0", "Чат (Анна)"},
};

INSTANTIATE_TEST_SUITE_P(Nicknames, ChatTitleTest, ::testing::ValuesIn(TITLE_CASES), caseName);

struct SendCase : NamedCase {
    QString typed;
    std::vector<std::string> expectedSent;   // code page 1251
};

class ChatSendTest : public ChatDialogTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ChatSendTest, SendTakesAtMostNinetyEightBytes) {
    open();
    // Both ways of sending must give the same bytes. The traffic is reset and the text set again
    // each time round, because the first send would otherwise be counted in the second comparison.
    for (int way = 0; way < 2; ++way) {
        FakeTraffic::instance().reset();
        input()->setText(GetParam().typed);
        if (way == 0) {
            QTest::mouseClick(sendButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(input(), Qt::Key_Return);
        }
        EXPECT_EQ(sent(), GetParam().expectedSent) << (way == 0 ? "Send button" : "Enter");
    }
}

// The limit counts bytes of the code page, not UTF-8: 120 letters U+044F are 120 bytes of 0xFF
// there and are cut to 98, just like 120 Latin letters. An empty input sends nothing, yet three
// blanks are sent as they are.
const SendCase SEND_CASES[] = {
    {"Empty", QString(), {}},
    {"BlanksAreText", QStringLiteral("   "), {"   "}},
    {"Cyrillic", QStringLiteral("Привет"), {"\xCF\xF0\xE8\xE2\xE5\xF2"}},
    {"HundredTwentyCutToNinetyEight", QString(120, QLatin1Char('x')), {std::string(98, 'x')}},
    {"HundredTwentyCyrillicBytes", QString(120, QChar(0x044F)), {std::string(98, '\xFF')}},
    {"PercentKept", QStringLiteral("%s%n"), {"%s%n"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, ChatSendTest, ::testing::ValuesIn(SEND_CASES), caseName);

TEST_F(ChatDialogTest, EnterSendsWhereverTheFocusIs) {
    open();
    for (QWidget* widget :
         {static_cast<QWidget*>(input()), static_cast<QWidget*>(sendButton()), static_cast<QWidget*>(chatList())}) {
        FakeTraffic::instance().reset();
        input()->setText("hello");
        widget->setFocus();
        // Key_Enter is the keypad's key; Key_Return, used in the other tests, is the main one.
        // Both have to send.
        QTest::keyClick(widget, Qt::Key_Enter);
        EXPECT_EQ(sent(), std::vector<std::string>{"hello"}) << "focus on " << widget->objectName().toStdString();
        EXPECT_TRUE(input()->text().isEmpty());
    }
}

TEST_F(ChatDialogTest, EnterHeldDownSendsOnce) {
    open();
    input()->setText("once");
    for (int repeat = 0; repeat < 5; ++repeat) {
        // The events are built by hand because a key click would add a release and carry no
        // auto-repeat mark. The first press is a real one, and the four after it are marked as
        // repeats, as from a key held down.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat > 0);
        QApplication::sendEvent(input(), &press);
    }
    EXPECT_EQ(sent(), std::vector<std::string>{"once"});
}

TEST_F(ChatDialogTest, AfterClosingSendAndEnterDoNothing) {
    open();
    closeChat();
    input()->setText("still here");
    QTest::mouseClick(sendButton(), Qt::LeftButton);
    QTest::keyClick(input(), Qt::Key_Return);
    // Nothing is sent and the text stays in the input, so the user doesn't lose what was typed
    // when the chat closed.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(input()->text(), "still here");
}

TEST_F(ChatDialogTest, SpaceIsTextWhileTheChatRuns) {
    open();
    QTest::keyClicks(input(), "a b");
    EXPECT_EQ(input()->text(), "a b");
    EXPECT_TRUE(dialog->isVisible());
}

struct ClosedSpaceCase : NamedCase {
    int focus;           // the control that gets the space
    const char* typed;   // what the message input holds
    bool ends;
};

class ClosedSpaceTest : public ChatDialogTest, public ::testing::WithParamInterface<ClosedSpaceCase> {};

TEST_P(ClosedSpaceTest, SpaceEndsTheClosedChatUnlessItIsTypedIntoAMessage) {
    const ClosedSpaceCase& c = GetParam();
    open();
    closeChat();
    input()->setText(QString::fromUtf8(c.typed));
    QWidget* target = dialog->control(c.focus);
    target->setFocus();
    // The key is pressed while the dialog's own loop runs, so that ending it yields a result: 0
    // when the space ended it, 1 when the test had to.
    const int result = execWhile(*dialog, [&] {
        QTest::keyClick(target, Qt::Key_Space);
        if (!c.ends) {
            dialog->done(1);   // still running: end it here, told apart by the result
        }
    });
    EXPECT_EQ(result, c.ends ? 0 : 1);
    // setText leaves the cursor at the end, so a space that counts as typing is found after the
    // text.
    const QString expected = QString::fromUtf8(c.typed) + (c.ends ? "" : " ");
    EXPECT_EQ(input()->text(), expected) << "a space that ends the dialog is not typed; one that does not is";
    EXPECT_TRUE(sent().empty());
}

// The same unsent text gives different outcomes by focus: in the input the space continues the
// message, on the button or the list it ends the dialog. With the input empty there is no message
// to continue, so the space ends it there too.
const ClosedSpaceCase CLOSED_SPACE_CASES[] = {
    {"EmptyInput", CHAT_INPUT, "", true},
    {"MessageUnderWay", CHAT_INPUT, "Я как раз хотел", false},
    {"OnTheSendButton", CHAT_SEND_BUTTON, "Я как раз хотел", true},
    {"OnTheChatList", CHAT_LIST, "Я как раз хотел", true},
};

INSTANTIATE_TEST_SUITE_P(Focus, ClosedSpaceTest, ::testing::ValuesIn(CLOSED_SPACE_CASES), caseName);

TEST_F(ChatDialogTest, BrokenSendClosesAndStopsReceiving) {
    open();
    // The connection breaks during the send itself, so the dialog has to notice the closed state
    // when the send returns, without any data arriving.
    FakeTraffic::instance().closeOnSend = true;
    QTest::keyClicks(input(), "last");
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_TRUE(state.closed);
    EXPECT_FALSE(dialog->receiving());
}

TEST_F(ChatDialogTest, WaitingTextsAreWrittenAsTheSocketAllowsAndThenNotWatched) {
    open();
    // One send leaves three texts waiting, which the dialog must write later from its event loop.
    FakeTraffic::instance().waitingAfterSend = 3;
    input()->setText("first");
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_TRUE(input()->text().isEmpty()) << "the window goes on at once";
    ASSERT_TRUE(processEventsUntil([] { return FakeTraffic::instance().waiting == 0; }))
        << "still waiting: " << FakeTraffic::instance().waiting;
    EXPECT_EQ(FakeTraffic::instance().writes, 3);
    // A write notifier left on would fire in every pass of the event loop (the socket has room).
    ASSERT_TRUE(waitForEventLoopPass());
    // Three calls for three writes: the notifier was on while something waited and went off after
    // the last text.
    EXPECT_EQ(FakeTraffic::instance().pendingCalls, 3) << "nothing is written once nothing waits";
}

TEST_F(ChatDialogTest, NothingWaitingIsWrittenOnceClosed) {
    open();
    // Two texts wait, but the same send closes the chat, so the dialog must not start watching for
    // room to write.
    FakeTraffic::instance().waitingAfterSend = 2;
    FakeTraffic::instance().closeOnSend = true;
    input()->setText("last");
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(FakeTraffic::instance().pendingCalls, 0);
}

// Sets two things in each case: whether a question box must appear, and which button the test
// presses in it.
enum class Asked { No, AndLeaves, AndStays };

struct ChatCancelCase : NamedCase {
    bool closed;
    bool closeBox;
    const char* typed;
    Asked asked;   // whether the user is asked before leaving, and what is answered
};

class ChatCancelTest : public ChatDialogTest, public ::testing::WithParamInterface<ChatCancelCase> {};

TEST_P(ChatCancelTest, EscAndTheCloseBoxEndWithResultZeroAskingFirstForAnUnsentText) {
    const ChatCancelCase& c = GetParam();
    open();
    if (c.closed) {
        closeChat();
    }
    input()->setText(u(c.typed));
    SeenMessageBox seen;
    const int result = execWhile(*dialog, [&] {
        // The box has a loop of its own, so the answer must be arranged before the key or click
        // that opens it. With Asked::No no box appears and the Yes passed here goes unused.
        seen = runClosingMessageBox(
            [&] {
            if (c.closeBox) {
                dialog->close();
            } else {
                QTest::keyClick(input(), Qt::Key_Escape);
            }
            },
            c.asked == Asked::AndStays ? QMessageBox::No : QMessageBox::Yes);
        if (dialog->isVisible()) {
            dialog->done(1);   // stayed: end it here, told apart by the result
        }
    });
    EXPECT_EQ(seen.shown, c.asked != Asked::No);
    if (seen.shown) {
        EXPECT_EQ(seen.text, u(ChatDialog::LEAVE_QUESTION));
        EXPECT_EQ(seen.buttonCount, 2);
    }
    EXPECT_EQ(result, c.asked == Asked::AndStays ? 1 : 0);
    // The text is still in the input either way: leaving doesn't clear it and staying must not
    // lose it.
    EXPECT_EQ(input()->text(), u(c.typed));
    EXPECT_TRUE(sent().empty());
}

// An unsent text brings up the question only while the chat is open. Once closed, the same text
// can't be sent any more, so Esc and the close box end the dialog at once.
const ChatCancelCase CHAT_CANCEL_CASES[] = {
    {"OpenEsc", false, false, "", Asked::No},
    {"OpenCloseBox", false, true, "", Asked::No},
    {"TypedEscLeaves", false, false, "typed", Asked::AndLeaves},
    {"TypedEscStays", false, false, "typed", Asked::AndStays},
    {"TypedCloseBoxStays", false, true, "typed", Asked::AndStays},
    {"ClosedEsc", true, false, "typed", Asked::No},
    {"ClosedCloseBox", true, true, "typed", Asked::No},
};

INSTANTIATE_TEST_SUITE_P(States, ChatCancelTest, ::testing::ValuesIn(CHAT_CANCEL_CASES), caseName);

TEST_F(ChatDialogTest, ReceivesWhenDataWaitsAndStopsOnceClosed) {
    open();
    EXPECT_TRUE(dialog->receiving());
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(FakeTraffic::instance().polls, 0) << "nothing waits, so nothing may be polled";

    ASSERT_EQ(write(ends[1], "0:hi\n", 5), 5);
    ASSERT_TRUE(processEventsUntil([&] { return chatList()->count() == 1; }))
        << "lines in the chat list: " << chatList()->count();
    // The list holds the line just as it came, with its prefix and its newline.
    EXPECT_EQ(chatList()->line(0), "0:hi\n");
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(FakeTraffic::instance().polls, 1) << "one poll takes the line, and nothing waits after it";

    close(ends[1]);
    // Marks the descriptor as closed, so that TearDown doesn't close the same number again.
    ends[1] = -1;
    ASSERT_TRUE(processEventsUntil([&] { return static_cast<bool>(state.closed); }))
        << "the end of the connection was not seen";
    EXPECT_FALSE(dialog->receiving());
    const int polls = FakeTraffic::instance().polls;
    // The end of the connection stays readable: a notifier left on would fire in every pass.
    ASSERT_TRUE(waitForEventLoopPass());
    EXPECT_EQ(FakeTraffic::instance().polls, polls) << "no polling once the chat has closed";
    // The closing adds a line of its own below the one received.
    EXPECT_EQ(chatList()->count(), 2);
}

// Counts the desktop's attention requests instead of making them.
class FlaggingChatDialog : public ChatDialog {
public:
    using ChatDialog::ChatDialog;
    int flagged = 0;

protected:
    void flagNewLines() override { ++flagged; }
};

class ChatAlertTest : public ChatDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatAlertTest, LinesArrivingWhileTheUserIsElsewhereFlagTheDialog) {
    const bool elsewhere = GetParam();
    FlaggingChatDialog* chat = open<FlaggingChatDialog>();
    // A second top-level window takes the activation away from the chat. In the other run it is
    // never shown, and the chat stays active.
    QWidget other;
    if (elsewhere) {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == &other; }))
            << "the other window never became active";
    } else {
        ASSERT_TRUE(processEventsUntil([&] { return chat->isActiveWindow(); })) << "the chat never became active";
    }
    input()->setText("mine");
    // The key event is delivered straight to the input, so the user's line is sent even while the
    // other window is active.
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(chat->flagged, 0) << "the user's own line is no news";

    ASSERT_EQ(write(ends[1], "0:hi\n", 5), 5);
    // Two lines: the user's own and the one from the server. Only the second may raise the count,
    // and only while the user is elsewhere.
    ASSERT_TRUE(processEventsUntil([&] { return chatList()->count() == 2; })) << "lines: " << chatList()->count();
    EXPECT_EQ(chat->flagged, elsewhere ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(UserIsElsewhere, ChatAlertTest, ::testing::Bool());

}   // namespace
