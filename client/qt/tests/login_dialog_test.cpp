/*
 * Drives a real LoginDialog with simulated keys and clicks, while a fake engine and its FakeWorker
 * stand in for the login behind it. The fixture opens the dialog with a script that sets how the
 * worker behaves; Done checks the inputs, fills in the request and starts the worker, whose
 * reports come back through the bridge. The tests then read the controls, ClientState and what the
 * worker recorded. The worker is one shared instance, so start() resets it for a new dialog and
 * TearDown waits for it to finish before the fixture's members go.
 */
#include "dialog_bridge.h"
#include "dialog_test_support.h"
#include "fake_engine.h"
#include "ipv4_input.h"
#include "login_dialog.h"
#include "named_case.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>

namespace {

class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override { start(WorkerScript::Record); }

    // The worker is reset before the dialog is built, so that its run count and recorded values
    // belong to this dialog. SetUp has already opened one with the Record script. A test that
    // wants another script calls dialog.reset() first: make_unique builds the new dialog before
    // the assignment destroys the old one, so otherwise two dialogs would share the state, request
    // and bridge for a moment.
    void start(WorkerScript script) {
        FakeWorker::instance().reset(script);
        dialog = std::make_unique<LoginDialog>(state, request, bridge, fakeEngine());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void TearDown() override {
        FakeWorker& worker = FakeWorker::instance();
        // Under the Block script the worker does not finish until it is released, so the release
        // has to come before the wait.
        worker.release();
        // A started worker may not have run yet: it must be done before the bridge goes.
        if ((dialog && dialog->started()) || worker.runCount() > 0) {
            // The run count covers a test that has already destroyed its dialog, when started()
            // can no longer be asked. A test that never got past the checks has neither, and skips
            // the wait, which would otherwise be for a worker nobody started.
            EXPECT_TRUE(processEventsUntil([&] { return worker.isFinished(); }))
                << "the stand-in worker never finished";
        }
        dialog.reset();
    }

    QWidget* control(int number) { return dialog->control(number); }
    QLineEdit* nickInput() { return dialog->control<QLineEdit>(LOGIN_NICK_INPUT); }
    Ipv4Input* addressInput() { return dialog->control<Ipv4Input>(LOGIN_ADDRESS_INPUT); }
    QCheckBox* localServerCheck() { return dialog->control<QCheckBox>(LOGIN_LOCAL_SERVER_CHECK); }
    QPushButton* doneButton() { return dialog->control<QPushButton>(LOGIN_DONE_BUTTON); }

    // Types the whole address as one run of keys, dots included, beginning in the first of the
    // fields. The input must be visible, so this comes before the local server box is marked.
    void typeAddress(const char* keys) {
        addressInput()->field(0)->setFocus();
        typeText(QString::fromLatin1(keys));
    }

    // Presses Done; returns the message box it raised, if any.
    SeenMessageBox pressDone() {
        return runClosingMessageBox([&] { QTest::mouseClick(doneButton(), Qt::LeftButton); });
    }

    // Keeps the event loop running during the wait, so the dialog goes on handling events. With
    // the Block script it can succeed only after release(); until then, tests wait for the run
    // count instead.
    void waitForWorker() {
        ASSERT_TRUE(processEventsUntil([] { return FakeWorker::instance().isFinished(); }))
            << "the worker did not finish; runs: " << FakeWorker::instance().runCount();
    }

    QStringList lines(int list) {
        QStringList texts;
        auto* box = dialog->control<TemplateListBox>(list);
        for (int i = 0; i < box->count(); ++i) {
            texts << box->line(i);
        }
        return texts;
    }

    // The dialog is declared last and so destroyed first, before the state, request and bridge it
    // was built with. The tests read and change state and request directly to see what the dialog
    // did with them.
    ClientState state;
    LoginRequest request;
    DialogBridge bridge;
    std::unique_ptr<LoginDialog> dialog;
};

// One expected control. The place is in dialog units, which the test turns into pixels with the
// dialog's own units. An input and its read-only display share a place: 1001 and 1002 both stand
// at 114, 16, and 1003 and 1004 at 114, 33, so at the start one of each pair is hidden.
struct TemplateControl {
    int number;
    const char* kind;
    int x, y, width, height;
    bool shownAtStart;
};

// The template, in its order.
constexpr TemplateControl LOGIN_TEMPLATE[] = {
    {1001, "QLineEdit", 114, 16, 100, 14, true},
    {1003, "Ipv4Input", 114, 33, 100, 15, true},
    {1005, "QCheckBox", 16, 52, 153, 10, true},
    {1004, "QLineEdit", 114, 33, 100, 15, false},
    {1006, "QPushButton", 224, 16, 78, 32, true},
    {1008, "TemplateListBox", 14, 86, 104, 51, false},
    {1007, "QLabel", 15, 75, 46, 8, false},
    {1011, "QPushButton", 239, 93, 70, 33, false},
    {1010, "TemplateListBox", 126, 86, 104, 51, false},
    {1009, "QLabel", 127, 75, 101, 8, false},
    {1002, "QLineEdit", 114, 16, 100, 14, false},
};

TEST_F(LoginDialogTest, ControlsStandAtTheirTemplatePlaces) {
    const DialogUnits& units = dialog->units();
    ASSERT_GT(units.baseWidth, 0);
    for (const TemplateControl& expected : LOGIN_TEMPLATE) {
        QWidget* widget = control(expected.number);
        ASSERT_NE(widget, nullptr) << "control " << expected.number;
        EXPECT_EQ(widget->objectName(), QString::number(expected.number));
        // The kind is compared by class name through the meta-object, and a class derived from the
        // named one passes too.
        EXPECT_TRUE(widget->inherits(expected.kind))
            << expected.number << " is a " << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), units.toPixels(expected.x, expected.y, expected.width, expected.height))
            << "control " << expected.number;
        // A widget counts as visible only when its window is shown too, which start() has seen to.
        EXPECT_EQ(widget->isVisible(), expected.shownAtStart) << "control " << expected.number;
    }
    EXPECT_EQ(dialog->size(), QSize(units.toPixelsX(316), units.toPixelsY(158)));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the dialog must not be resizable";
    EXPECT_EQ(dialog->windowTitle(), u("Чат"));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The display already holds the local server's text while it is still hidden, so marking the
    // check box merely has to show it.
    EXPECT_EQ(dialog->control<QLineEdit>(LOGIN_ADDRESS_DISPLAY)->text(), u("IP-адрес этого компьютера"));
    EXPECT_TRUE(dialog->control<QLineEdit>(LOGIN_ADDRESS_DISPLAY)->isReadOnly());
    EXPECT_TRUE(dialog->control<QLineEdit>(LOGIN_NICK_DISPLAY)->isReadOnly());
    // Qt lets Enter in an input press a dialog's default or auto-default button, so both must be
    // off for Enter to do nothing there.
    EXPECT_FALSE(doneButton()->autoDefault() || doneButton()->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), nickInput());

    auto* info = dialog->control<TemplateListBox>(LOGIN_INFO_LIST);
    auto* participants = dialog->control<TemplateListBox>(LOGIN_PARTICIPANTS_LIST);
    EXPECT_EQ(info->horizontalExtent(), 0) << "information lines wrap";
    EXPECT_EQ(participants->horizontalExtent(), 600);
    EXPECT_EQ(info->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(participants->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(info->isSortingEnabled());

    QStringList staticTexts;
    for (QObject* child : dialog->children()) {
        // Texts that are never addressed by number carry the name "-1". The labels 1007 and 1009
        // have names of their own and are left out here.
        if (auto* label = qobject_cast<QLabel*>(child); label && label->objectName() == "-1") {
            staticTexts << label->text();
        } else if (auto* frame = qobject_cast<QGroupBox*>(child)) {
            staticTexts << frame->title();
        }
    }
    // Sorted so that the order in which the dialog created its children does not matter; the
    // expected list is written in sorted order.
    staticTexts.sort();
    EXPECT_EQ(staticTexts,
              QStringList({u("Введите IP-адрес сервера:"), u("Введите свой ник:"), u("Заполнение данных")}));
}

TEST_F(LoginDialogTest, TabVisitsTheControlsInTemplateOrderPassingTheDisplays) {
    // Everything shown, as in the Ready state, so that Tab reaches every control.
    for (const TemplateControl& entry : LOGIN_TEMPLATE) {
        control(entry.number)->show();
    }
    nickInput()->setFocus();
    QList<int> visited;
    // Seven stops and one more step, which shows that Tab comes back to 1001.
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // The focus may be on a widget inside a control, such as a field of the address input.
        // Climbing to the dialog's direct child gives the one that has the template number as its
        // name. The address input appears once in the expected list, so a single Tab must leave it
        // from its first field.
        while (focus != nullptr && focus->parentWidget() != dialog.get()) {
            focus = focus->parentWidget();
        }
        ASSERT_NE(focus, nullptr);
        visited << focus->objectName().toInt();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The read-only displays 1004 and 1002 are no stops; Tab comes round to the start.
    EXPECT_EQ(visited, QList<int>({1001, 1003, 1005, 1006, 1008, 1011, 1010, 1001}));
}

// One press of Done. When a box is expected, the test ends after checking it, so the sent values
// of those cases are left empty and are not compared.
struct DoneCase : NamedCase {
    const char* nickname;      // typed, UTF-8
    const char* addressKeys;   // typed into the address input; nullptr: untouched
    bool localServer;          // check box marked before Done
    const char* boxText;       // expected message box, nullptr: none and the worker starts
    const char* boxCaption;
    bool boxOnTop;
    std::string sentNickname;   // what the worker gets, code page 1251
    const char* sentAddress;
};

class LoginDoneTest : public LoginDialogTest, public ::testing::WithParamInterface<DoneCase> {};

const char* const NICK_EMPTY = "Заполните поле \"ник\"";
const char* const NICK_COLON = "В нике не должно быть символа \":\"";
const char* const ADDRESS_EMPTY = "Заполните поле \"IP-адрес\"";
const char* const NOT_FILLED = "Заполнены не все поля";
const char* const WRONG_FIELD = "Поле заполнено неправильно";

const DoneCase DONE_CASES[] = {
    {"EmptyNickname", "", "10.0.0.1", false, NICK_EMPTY, NOT_FILLED, false, "", ""},
    {"EmptyNicknameWithLocalServer", "", nullptr, true, NICK_EMPTY, NOT_FILLED, false, "", ""},
    {"OnlyAColon", ":", "10.0.0.1", false, NICK_COLON, WRONG_FIELD, true, "", ""},
    {"ColonInside", "ab:c", "10.0.0.1", false, NICK_COLON, WRONG_FIELD, true, "", ""},
    {"ColonBeforeEmptyAddress", "a:", nullptr, false, NICK_COLON, WRONG_FIELD, true, "", ""},
    {"UntouchedAddress", "anna", nullptr, false, ADDRESS_EMPTY, NOT_FILLED, false, "", ""},
    {"AddressOfZeros", "anna", "0.0.0.0", false, ADDRESS_EMPTY, NOT_FILLED, false, "", ""},
    {"Accepted", "anna", "192.168.1.20", false, nullptr, nullptr, false, "anna", "192.168.1.20"},
    {"LocalServerSkipsTheAddress", "anna", nullptr, true, nullptr, nullptr, false, "anna", ""},
    {"BlanksAndPercentKept", "  %s %d  ", "10.0.0.1", false, nullptr, nullptr, false, "  %s %d  ", "10.0.0.1"},
    {"FortyNineTakenWhole", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw", "10.0.0.1", false, nullptr, nullptr,
     false, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw", "10.0.0.1"},
    // Sixty Cyrillic letters: 49 bytes in code page 1251, cut without a message.
    {"SixtyCutToFortyNineBytes", "жжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжж", "10.0.0.1", false,
     nullptr, nullptr, false, std::string(49, '\xE6'), "10.0.0.1"},
    // The cut comes before the colon test: a colon past 49 characters is cut away.
    {"ColonPastTheCut", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz:", "10.0.0.1", false, nullptr, nullptr,
     false, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw", "10.0.0.1"},
    // A character without a code page 1251 form is refused as it is typed, not sent as '?'.
    {"CodePageForms", "a€中", "10.0.0.1", false, nullptr, nullptr, false, "a\x88", "10.0.0.1"},
};

TEST_P(LoginDoneTest, ChecksTheInputsBeforeStarting) {
    const DoneCase& c = GetParam();
    nickInput()->setFocus();
    typeText(u(c.nickname));
    if (c.addressKeys != nullptr) {
        typeAddress(c.addressKeys);
    }
    if (c.localServer) {
        // A check box takes clicks on its mark and its text, not on the empty space after them. A
        // point near the left edge hits it however short the text is, where the default, the
        // widget's centre, might miss.
        QTest::mouseClick(localServerCheck(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(dialog->localServer());
    }
    const SeenMessageBox box = pressDone();
    if (c.boxText != nullptr) {
        ASSERT_TRUE(box.shown) << "expected the box \"" << c.boxText << "\"";
        EXPECT_EQ(box.text, u(c.boxText));
        EXPECT_EQ(box.caption, u(c.boxCaption));
        EXPECT_EQ(box.staysOnTop, c.boxOnTop);
        EXPECT_TRUE(box.modalToOwner);
        EXPECT_EQ(box.owner, dialog.get());
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_FALSE(box.hasIcon);
        EXPECT_FALSE(dialog->started());
        EXPECT_TRUE(nickInput()->isVisible()) << "a failed check leaves the inputs as they were";
        EXPECT_EQ(nickInput()->text(), u(c.nickname));
        // This compares pointers, not texts. It works because the cases name the ADDRESS_EMPTY
        // constant itself; a case with its own copy of the text would be taken for one about the
        // nickname.
        QWidget* field = c.boxText == ADDRESS_EMPTY ? addressInput()->field(0) : static_cast<QWidget*>(nickInput());
        // The dialog's own focusWidget() is asked, which remembers the focused child even while
        // the window is not the active one.
        EXPECT_EQ(dialog->focusWidget(), field) << "the focus goes back to the field the box is about";
        EXPECT_FALSE(control(LOGIN_INFO_LIST)->isVisible());
        EXPECT_EQ(FakeWorker::instance().runCount(), 0);
        return;
    }
    ASSERT_FALSE(box.shown) << "unexpected box: " << box.text.toStdString();
    waitForWorker();
    FakeWorker& worker = FakeWorker::instance();
    EXPECT_TRUE(dialog->started());
    EXPECT_EQ(worker.nickname, c.sentNickname);
    EXPECT_EQ(worker.addressText, c.sentAddress);
    EXPECT_EQ(worker.dialog, &bridge) << "the worker must report through the bridge";
    // The inputs have become displays.
    EXPECT_FALSE(nickInput()->isVisible());
    EXPECT_FALSE(addressInput()->isVisible());
    EXPECT_TRUE(control(LOGIN_NICK_DISPLAY)->isVisible());
    EXPECT_TRUE(control(LOGIN_ADDRESS_DISPLAY)->isVisible());
    EXPECT_TRUE(control(LOGIN_INFO_LABEL)->isVisible());
    EXPECT_TRUE(control(LOGIN_INFO_LIST)->isVisible());
    // The Record script ends without an outcome for the dialog, so the dialog still looks as it
    // does while connecting. The final button comes with the Succeed and Fail scripts.
    EXPECT_FALSE(control(LOGIN_FINAL_BUTTON)->isVisible());
    const QString shownAddress = c.localServer ? u("IP-адрес этого компьютера") : u(c.sentAddress);
    EXPECT_EQ(dialog->control<QLineEdit>(LOGIN_ADDRESS_DISPLAY)->text(), shownAddress);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginDoneTest, ::testing::ValuesIn(DONE_CASES), caseName);

TEST_F(LoginDialogTest, CheckBoxSwapsTheAddressInputAndKeepsWhatWasTyped) {
    typeAddress("10.1.2.3");
    QTest::mouseClick(localServerCheck(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(localServerCheck()->isChecked());
    EXPECT_FALSE(addressInput()->isVisible());
    EXPECT_TRUE(control(LOGIN_ADDRESS_DISPLAY)->isVisible());
    // The space bar clicks the box as well.
    localServerCheck()->setFocus();
    // The click marked the box and this key clears it again, so the input must return with the
    // address it held while hidden.
    QTest::keyClick(localServerCheck(), Qt::Key_Space);
    EXPECT_FALSE(dialog->localServer());
    EXPECT_TRUE(addressInput()->isVisible());
    EXPECT_FALSE(control(LOGIN_ADDRESS_DISPLAY)->isVisible());
    EXPECT_EQ(addressInput()->text(), "10.1.2.3");
}

// Runs with the box unmarked and marked, since it must be frozen in whichever state it had at the
// start.
class FrozenCheckBoxTest : public LoginDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrozenCheckBoxTest, CheckBoxAndDoneAreFrozenOnceStarted) {
    const bool localServer = GetParam();
    QTest::keyClicks(nickInput(), "anna");
    // Typed before the box is marked, because marking it hides the address input.
    typeAddress("10.0.0.7");
    if (localServer) {
        QTest::mouseClick(localServerCheck(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    ASSERT_FALSE(pressDone().shown);
    waitForWorker();
    // The state is checked after every click: if the box still toggled, the second click would put
    // it back and hide the change made by the first.
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(localServerCheck(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(localServerCheck()->isChecked(), localServer) << "after click " << click + 1;
        EXPECT_EQ(dialog->localServer(), localServer);
        EXPECT_FALSE(addressInput()->isVisible());
        EXPECT_TRUE(control(LOGIN_ADDRESS_DISPLAY)->isVisible());
    }
    // Done fills in the request before it starts a worker, and a worker's start
    // would show only some time later: a request the test has blanked shows at once
    // whether Done acted again.
    request.nickname[0] = '\0';
    EXPECT_FALSE(pressDone().shown);
    EXPECT_STREQ(request.nickname, "") << "Done after the start must do nothing";
    EXPECT_EQ(FakeWorker::instance().runCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(LocalServer, FrozenCheckBoxTest, ::testing::Bool());

struct InertCase : NamedCase {
    WorkerScript script;
};

class InertControlsTest : public LoginDialogTest, public ::testing::WithParamInterface<InertCase> {};

TEST_P(InertControlsTest, CheckBoxAndDoneLookDisabledOnceInert) {
    // The dialog from SetUp has to go before start() opens another with the case's script.
    dialog.reset();
    start(GetParam().script);
    EXPECT_TRUE(localServerCheck()->isEnabled());
    EXPECT_TRUE(doneButton()->isEnabled());
    QTest::keyClicks(nickInput(), "anna");
    typeAddress("10.0.0.7");
    ASSERT_FALSE(pressDone().shown);
    // A run count of 1 is the furthest a blocked worker gets, so this wait serves all three
    // scripts; the other two are then followed to their end.
    ASSERT_TRUE(processEventsUntil([] { return FakeWorker::instance().runCount() == 1; }));
    if (GetParam().script != WorkerScript::Block) {
        waitForWorker();
    }
    EXPECT_FALSE(localServerCheck()->isEnabled());
    EXPECT_FALSE(doneButton()->isEnabled());
    EXPECT_TRUE(localServerCheck()->isVisible() && doneButton()->isVisible());
    // Done had the focus when it was pressed, and a disabled widget cannot keep it. The dialog
    // must place it on the information list, in the Ready and Failed phases as well, although the
    // final button has appeared by then.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "the focus must stay in the dialog";
    EXPECT_EQ(focus, control(LOGIN_INFO_LIST)) << "focus on " << focus->objectName().toStdString();
}

const InertCase INERT_CASES[] = {
    {"Connecting", WorkerScript::Block},
    {"Ready", WorkerScript::Succeed},
    {"Failed", WorkerScript::Fail},
};

INSTANTIATE_TEST_SUITE_P(Phases, InertControlsTest, ::testing::ValuesIn(INERT_CASES), caseName);

TEST_F(LoginDialogTest, EnterInAnInputDoesNothingAndOnAFocusedButtonPressesIt) {
    // The address is filled in and the nickname left empty, so that any press of Done raises a
    // box. That makes an unwanted press visible without starting a worker.
    typeAddress("10.0.0.7");
    const QList<QWidget*> inputs = {nickInput(), addressInput()->field(0), addressInput()->field(3),
                                    localServerCheck()};
    for (QWidget* widget : inputs) {
        widget->setFocus();
        // Qt has separate codes for the main Enter key, Key_Return, and the one on the number pad,
        // Key_Enter.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            const SeenMessageBox box = runClosingMessageBox([&] { QTest::keyClick(widget, key); });
            EXPECT_FALSE(box.shown) << "Enter on " << widget->objectName().toStdString();
        }
    }
    EXPECT_FALSE(localServerCheck()->isChecked());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The focus is set again in each round, because the failed check has moved it to the
        // nickname.
        doneButton()->setFocus();
        const SeenMessageBox box = runClosingMessageBox([&] { QTest::keyClick(doneButton(), key); });
        EXPECT_TRUE(box.shown) << "Enter on a focused Done is Done: the nickname is missing";
        EXPECT_EQ(box.text, u("Заполните поле \"ник\""));
        EXPECT_EQ(dialog->focusWidget(), nickInput()) << "and then Enter does not press Done again";
    }
    EXPECT_FALSE(dialog->started());
    EXPECT_TRUE(dialog->isVisible());
}

// The order matters: LoginCancelTest uses the value as an index into its table of scripts.
enum class LoginPhase { Input, Connecting, Ready, Failed };

struct CancelCase : NamedCase {
    LoginPhase phase;
    bool closeBox;   // the window's close box instead of Esc
};

class LoginCancelTest : public LoginDialogTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(LoginCancelTest, EscAndTheCloseBoxEndWithResultZero) {
    const CancelCase& c = GetParam();
    // One script for each LoginPhase, in the same order: Failed is 3 and picks Fail. A new phase
    // needs its script at the same position.
    const WorkerScript scripts[] = {WorkerScript::Record, WorkerScript::Block, WorkerScript::Succeed,
                                    WorkerScript::Fail};
    dialog.reset();
    start(scripts[static_cast<int>(c.phase)]);
    if (c.phase != LoginPhase::Input) {
        QTest::keyClicks(nickInput(), "anna");
        typeAddress("10.0.0.7");
        ASSERT_FALSE(pressDone().shown);
    }
    // While connecting there is nothing to wait for, as the blocked worker cannot finish. The
    // dialog may even close before the worker has begun its run; TearDown then waits for it,
    // because started() is already true.
    if (c.phase == LoginPhase::Ready || c.phase == LoginPhase::Failed) {
        waitForWorker();
    }
    const int result = execWhile(*dialog, [&] {
        if (c.closeBox) {
            dialog->close();
        } else {
            // Sent to the focused widget, where a real key press would arrive, so that the control
            // holding the focus must let Esc through to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(dialog->isVisible());
}

const CancelCase CANCEL_CASES[] = {
    {"InputEsc", LoginPhase::Input, false},           {"InputCloseBox", LoginPhase::Input, true},
    {"ConnectingEsc", LoginPhase::Connecting, false}, {"ConnectingCloseBox", LoginPhase::Connecting, true},
    {"ReadyEsc", LoginPhase::Ready, false},           {"FailedCloseBox", LoginPhase::Failed, true},
};

INSTANTIATE_TEST_SUITE_P(Phases, LoginCancelTest, ::testing::ValuesIn(CANCEL_CASES), caseName);

// What a finished worker must leave behind: the final button's caption, the window title, whether
// the participants are shown, and the closed flag in ClientState.
struct OutcomeCase : NamedCase {
    WorkerScript script;
    const char* finalCaption;
    const char* title;
    bool participantsShown;
    bool closed;
};

class LoginOutcomeTest : public LoginDialogTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(LoginOutcomeTest, WorkerReportsLandInTheDialogAndTheFinalButtonEndsIt) {
    const OutcomeCase& c = GetParam();
    dialog.reset();
    start(c.script);
    QTest::keyClicks(nickInput(), "anna");
    // With the local server marked, no address is needed to get past the checks.
    QTest::mouseClick(localServerCheck(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(pressDone().shown);
    waitForWorker();
    auto* finalButton = dialog->control<QPushButton>(LOGIN_FINAL_BUTTON);
    EXPECT_TRUE(finalButton->isVisible());
    EXPECT_EQ(finalButton->text(), u(c.finalCaption));
    EXPECT_EQ(dialog->windowTitle(), u(c.title));
    EXPECT_EQ(control(LOGIN_PARTICIPANTS_LIST)->isVisible(), c.participantsShown);
    EXPECT_EQ(control(LOGIN_PARTICIPANTS_LABEL)->isVisible(), c.participantsShown);
    EXPECT_EQ(state.closed, c.closed);
    if (c.participantsShown) {
        EXPECT_EQ(lines(LOGIN_INFO_LIST), QStringList({u("Сокеты готовы"), u("Чат начат!")}));
        // The names are expected in the order reported; sorting would put "анна" first.
        EXPECT_EQ(lines(LOGIN_PARTICIPANTS_LIST), QStringList({u("борис"), u("анна")})) << "lists never sort";
    }
    EXPECT_FALSE(finalButton->autoDefault() || finalButton->isDefault());
    const int result = execWhile(*dialog, [&] { QTest::mouseClick(finalButton, Qt::LeftButton); });
    // The final button ends the dialog with 0 after success and failure alike, the same value as a
    // cancel. The result therefore does not tell them apart; state.closed does for a failure.
    EXPECT_EQ(result, 0);
}

const OutcomeCase OUTCOME_CASES[] = {
    {"Ready", WorkerScript::Succeed, "Начать чат", "Чат", true, false},
    {"Failed", WorkerScript::Fail, "Закрыть чат", "Чат - закрытие программы", false, true},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, LoginOutcomeTest, ::testing::ValuesIn(OUTCOME_CASES), caseName);

TEST_F(LoginDialogTest, WorkerReportsAfterTheDialogHasGoneAreDropped) {
    dialog.reset();
    start(WorkerScript::Block);
    QTest::keyClicks(nickInput(), "anna");
    typeAddress("10.0.0.7");
    ASSERT_FALSE(pressDone().shown);
    // The worker must be running before the dialog goes, so that its reports come after the
    // dialog's end.
    ASSERT_TRUE(processEventsUntil([] { return FakeWorker::instance().runCount() == 1; }));
    EXPECT_EQ(execWhile(*dialog, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }), 0);
    // The bridge belongs to the fixture and outlives the dialog, so the pointer the worker holds
    // stays valid. The order is the point of the test: destroy the dialog, release the worker,
    // then process events until it has finished, so that its reports find no dialog.
    dialog.reset();
    FakeWorker::instance().release();
    waitForWorker();
    EXPECT_FALSE(state.closed) << "the worker itself ran to its end";
}

}   // namespace
