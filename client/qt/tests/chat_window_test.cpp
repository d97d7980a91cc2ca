// What a chat window is expected to have beside its lines: the participants, the
// lines that name the user, a date line between days, several lines copied at once,
// a desktop notification, a second window offset from the first, and the last
// login filled in again. The real engine fills the dialog; there is no connection.
#include "chat_dialog.h"
#include "chat_list_box.h"
#include "dialog_bridge.h"
#include "dialog_test_support.h"
#include "fake_engine.h"
#include "ipv4_input.h"
#include "login_dialog.h"
#include "traffic.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A chat dialog whose day is the test's to set.
class DatedChatDialog : public ChatDialog {
public:
    using ChatDialog::ChatDialog;
    QDate day = QDate(2027, 1, 4);
    QStringList notifications;   // "summary|body", when not sent to the desktop

protected:
    QDate today() const override { return day; }
};

// amber (0), birch (1, this client) and cedar (2).
class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override { seatThreeInAChat(state); }

    DatedChatDialog* open() {
        dialog = std::make_unique<DatedChatDialog>(state, fakeEngine());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog.get();
    }

    ChatListBox* list() { return dialog->control<ChatListBox>(CHAT_LIST); }
    QStringList people() {
        QStringList rows;
        auto* panel = dialog->control<QListWidget>(CHAT_PEOPLE_LIST);
        for (int row = 0; row < panel->count(); ++row) rows << panel->item(row)->text();
        return rows;
    }
    QStringList lines() {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row) texts << list()->line(row);
        return texts;
    }

    ClientState state;
    std::unique_ptr<DatedChatDialog> dialog;
};

TEST_F(ChatWindowTest, ThePanelShowsEveryParticipantAndMarksWhoLeft) {
    open();
    EXPECT_EQ(people(), (QStringList{u("amber"), u("birch (вы)"), u("cedar")}));
    auto* panel = dialog->control<QListWidget>(CHAT_PEOPLE_LIST);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->geometry().intersects(list()->geometry())) << "beside the chat, not over it";

    dispatchChunk(state, dialog.get(), "2\n");
    EXPECT_EQ(people(), (QStringList{u("amber"), u("birch (вы)"), u("cedar (вышел из чата)")}));
    EXPECT_TRUE(panel->item(2)->font().italic());

    // The panel grows with the window, beside the list.
    dialog->resize(dialog->size() + QSize(200, 120));
    ASSERT_TRUE(processEventsUntil([&] { return panel->geometry().bottom() == list()->geometry().bottom(); }));
    EXPECT_GT(panel->geometry().left(), list()->geometry().right());
}

TEST_F(ChatWindowTest, ALineThatNamesTheUserIsMarked) {
    open();
    dispatchChunk(state, dialog.get(), "0:Birch, are you there?\n2:birches grow\n0:hello @birch\n");
    sendChatText(state, "birch here", dialog.get());   // the own echo: never a mention
    ASSERT_GE(list()->count(), 4);
    EXPECT_TRUE(list()->isMention(0));
    EXPECT_FALSE(list()->isMention(1)) << "inside a longer word";
    EXPECT_TRUE(list()->isMention(2));
    EXPECT_FALSE(list()->isMention(3));
    EXPECT_TRUE(list()->model()->index(0, 0).data(TemplateListBox::MentionRole).toBool());
}

TEST_F(ChatWindowTest, ADateLineComesWhenTheDayChanges) {
    open();
    dispatchChunk(state, dialog.get(), "0:late at night\n");
    dialog->day = QDate(2027, 1, 5);
    dispatchChunk(state, dialog.get(), "2:good morning\n0:hi\n");
    EXPECT_EQ(lines(), (QStringList{u("amber: late at night"), u("Вторник, 5 января 2027 г."), u("cedar: good morning"),
                                    u("amber: hi")}));
    EXPECT_EQ(list()->model()->index(1, 0).data(TemplateListBox::ChatRoleRole).toInt(),
              static_cast<int>(ChatLineRole::Notice));
}

TEST_F(ChatWindowTest, SeveralLinesAreCopiedTogether) {
    open();
    dispatchChunk(state, dialog.get(), "0:one\n2:two\n0:three\n");
    list()->setFocus();
    QItemSelectionModel* selection = list()->selectionModel();
    selection->select(list()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(list()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("amber: one\namber: three")) << "in the list's order";

    // Shift+click takes the lines between.
    const QPoint first = list()->visualRect(list()->model()->index(0, 0)).center();
    const QPoint last = list()->visualRect(list()->model()->index(2, 0)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, last);
    list()->copySelectedLines();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("amber: one\ncedar: two\namber: three"));
}

TEST_F(ChatWindowTest, ASecondWindowOfTheUserOpensOffset) {
    DatedChatDialog* first = open();
    ClientState other;
    initClientState(other);
    other.closed = false;
    DatedChatDialog second(other, fakeEngine());
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(first->windowSlot(), 0);
    EXPECT_EQ(second.windowSlot(), 1);
    // Down by a step (the offscreen screen is narrower than the window: not sideways).
    EXPECT_GT(second.frameGeometry().top(), first->frameGeometry().top());
    const QRect area = second.screen()->availableGeometry();
    EXPECT_LE(second.frameGeometry().bottom(), area.bottom()) << "stays on the screen";

    // A slot whose window closed is free for the next one.
    second.done(0);
}

// The notification service of the desktop, as a test stands in for it on the session bus.
class NotificationStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;   // "app|summary|body"

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        received << app + QLatin1Char('|') + summary + QLatin1Char('|') + body;
        return static_cast<uint>(received.size());
    }
};

TEST_F(ChatWindowTest, ALineWhileTheWindowIsNotActiveRaisesADesktopNotification) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    // The stand-in on a connection of its own, as another program would be.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"));
    NotificationStandIn standIn;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")))
        << service.lastError().message().toStdString();

    open();
    QWidget elsewhere;   // the user is in another window
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->isActiveWindow(); }));
    dispatchChunk(state, dialog.get(), "0:\xCF\xF0\xE8\xE2\xE5\xF2\n");   // "Привет" on the wire
    sendChatText(state, "mine", dialog.get());                            // the own echo raises none
    ASSERT_TRUE(processEventsUntil([&] { return !standIn.received.isEmpty(); })) << "no notification came";
    QTest::qWait(50);
    EXPECT_EQ(standIn.received, QStringList{dialog->windowTitle() + u("|amber|Привет")});

    dialog->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return dialog->isActiveWindow(); }));
    dispatchChunk(state, dialog.get(), "2:seen\n");
    QTest::qWait(100);
    EXPECT_EQ(standIn.received.size(), 1) << "the user is looking: no notification";

    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
}

// The login dialog: the last nickname and address come back at the next start.
TEST(LoginMemoryTest, TheLastLoginIsFilledInAndDiscoveryLeavesItsAddress) {
    ClientState state;
    LoginRequest request;
    DialogBridge bridge;
    FakeWorker::instance().reset(WorkerScript::Record);
    {
        auto dialog = std::make_unique<LoginDialog>(state, request, bridge, fakeEngine());
        EXPECT_EQ(dialog->control<QLineEdit>(LOGIN_NICK_INPUT)->text(), QString()) << "a first start";
        dialog->control<QLineEdit>(LOGIN_NICK_INPUT)->setText(u("Борис"));
        dialog->control<Ipv4Input>(LOGIN_ADDRESS_INPUT)->setText(u("10.1.2.3"));
        dialog->control<QPushButton>(LOGIN_DONE_BUTTON)->click();
        ASSERT_TRUE(dialog->started());
        // The started worker must be done before its bridge and request go.
        ASSERT_TRUE(processEventsUntil([] { return FakeWorker::instance().isFinished(); }))
            << "the stand-in worker never finished";
    }
    ClientState next;
    LoginRequest nextRequest;
    DialogBridge nextBridge;
    auto dialog = std::make_unique<LoginDialog>(next, nextRequest, nextBridge, fakeEngine());
    EXPECT_EQ(dialog->control<QLineEdit>(LOGIN_NICK_INPUT)->text(), u("Борис"));
    EXPECT_EQ(dialog->control<Ipv4Input>(LOGIN_ADDRESS_INPUT)->text(), u("10.1.2.3"));
}

}   // namespace

#include "chat_window_test.moc"
