// The login dialog from template 101 with a stand-in worker: the checks of Done,
// the check box, and the worker's changes carried over to the dialog's thread.
#include "dialog_harness.h"
#include "login_dialog.h"
#include "wide_text.h"
#include "named_case.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// One message box the dialog asked for, its texts turned into UTF-8 for comparison.
struct SeenMessageBox {
    std::string text;
    std::string caption;
    UINT flags;
};
// Global because the dialog's hook is a plain function without a context argument; SetUp empties
// it for each test.
std::vector<SeenMessageBox> seenMessageBoxes;

// Returns at once as if OK had been pressed. A real message box would run its own modal loop and
// hold up the test.
int WINAPI recordMessageBox(HWND, const wchar_t* text, const wchar_t* caption, UINT flags) {
    seenMessageBoxes.push_back({utf8FromWide(text), utf8FromWide(caption), flags});
    return IDOK;
}

// The stand-in worker: records its request and, if told to, reports like the engine
// from its own thread once it is let go.
struct FakeWorker {
    // Counts starts, so that a second worker shows up as 2. Atomic because the worker's thread
    // writes it while the test's thread reads it.
    std::atomic<int> runs{0};
    // Also guards the plain strings below: the worker writes them before setting this, and tests
    // read them after seeing it true.
    std::atomic<bool> finished{false};
    // A manual-reset event: once set it stays set, so TearDown may set it again without harm.
    HANDLE letGo = nullptr;
    // Must be set before Done is pressed, since the worker's thread reads it without a lock.
    bool report = false;
    std::string nickname;
    std::string addressText;
};
// Global for the same reason as the message boxes: the engine's worker is a plain function. SetUp
// resets its flags and event, but the strings stay until the next run overwrites them.
FakeWorker worker;

int fakeConnectionWorker(ClientState& state, LoginRequest& request) {
    ++worker.runs;
    worker.nickname = request.nickname;
    worker.addressText = request.addressText;
    if (worker.report) {
        // The limit lets the thread go on after ten seconds even if no test sets the event.
        WaitForSingleObject(worker.letGo, 10000);
        DialogPort* dialog = request.dialog;
        // These calls come from the worker's thread but change windows of the test's thread, so
        // the test has to pump messages while they are made.
        dialog->appendLine(LOGIN_INFO_LIST, "Сокеты готовы");
        dialog->appendLine(LOGIN_INFO_LIST, "Чат начат!");
        dialog->appendLine(LOGIN_PARTICIPANTS_LIST, "аня");
        dialog->appendLine(LOGIN_PARTICIPANTS_LIST, "борис");
        state.closed = false;
        dialog->setControlText(LOGIN_FINAL_BUTTON, "Начать чат");
        dialog->showControl(LOGIN_PARTICIPANTS_LABEL);
        dialog->showControl(LOGIN_PARTICIPANTS_LIST);
        dialog->showControl(LOGIN_FINAL_BUTTON);
        dialog->setTitle("Чат - закрытие программы");
    }
    // Comes last, so that whoever sees it true also sees the strings and knows that the calls on
    // the port have returned.
    worker.finished = true;
    return 0;
}

// Opens a real login dialog for each test, with the message box, the registry key and the worker
// replaced. The test's thread owns the window; the worker uses `state`, `request` and `port` from
// its own thread, so the fixture must outlive it.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        seenMessageBoxes.clear();
        worker.runs = 0;
        worker.finished = false;
        worker.report = false;
        worker.letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        initClientState(state);
        // Both hooks go in before openDialog, because the dialog's initialisation runs inside that
        // call and already uses the login key.
        login.messageBox = recordMessageBox;
        login.loginKey = keptLoginKey;
        dialog = openDialog(LOGIN_TEMPLATE, loginDialogProcedure, &login);
        ASSERT_NE(dialog, nullptr) << "template 101 could not be made, error " << GetLastError();
        ShowWindow(dialog, SW_SHOW);
    }
    void TearDown() override {
        // The order matters: first the worker is released, then messages are pumped until it has
        // finished, because its changes need this thread. After that the window and the event can
        // go.
        SetEvent(worker.letGo);
        // Tests that never started a worker would otherwise wait out the whole limit and fail.
        if (worker.runs > 0) {
            EXPECT_TRUE(pumpUntil([] { return worker.finished.load(); })) << "the worker never finished";
        }
        // Null when the test has already destroyed the dialog itself.
        if (dialog) DestroyWindow(dialog);
        CloseHandle(worker.letGo);
    }

    void typeNickname(const std::string& text) { setControlText(dialog, LOGIN_NICK_INPUT, text); }
    void typeAddress(BYTE a, BYTE b, BYTE c, BYTE d) {
        SendDlgItemMessageW(dialog, LOGIN_ADDRESS_INPUT, IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
    }
    // A click on the check box: its mark toggles, then its command arrives.
    void clickCheckBox() { SendDlgItemMessageW(dialog, LOGIN_LOCAL_SERVER_CHECK, BM_CLICK, 0, 0); }
    bool checkBoxMarked() { return IsDlgButtonChecked(dialog, LOGIN_LOCAL_SERVER_CHECK) == BST_CHECKED; }

    ClientState state;
    LoginRequest request;
    WindowPort port;
    // Declared after the three objects it is built from, since members are initialised in order of
    // declaration. The worker is the one engine call supplied, as the login dialog is all that
    // runs here.
    LoginDialog login{state, request, port, EngineCalls{fakeConnectionWorker, nullptr, nullptr}};
    const wchar_t* keptLoginKey = nullptr;   // the user's own last login is not the tests'
    HWND dialog = nullptr;
};

TEST_F(LoginDialogTest, StartsAsTheTemplateSays) {
    EXPECT_EQ(textOf(dialog), "Чат");
    for (int control : {LOGIN_NICK_INPUT, LOGIN_ADDRESS_INPUT, LOGIN_LOCAL_SERVER_CHECK, LOGIN_DONE_BUTTON})
        EXPECT_TRUE(shown(dialog, control)) << control;
    for (int control : {LOGIN_NICK_DISPLAY, LOGIN_ADDRESS_DISPLAY, LOGIN_INFO_LABEL, LOGIN_INFO_LIST,
                        LOGIN_PARTICIPANTS_LABEL, LOGIN_PARTICIPANTS_LIST, LOGIN_FINAL_BUTTON})
        EXPECT_FALSE(shown(dialog, control)) << control;
    // The text is already in place while the box is still hidden, so ticking the check box has
    // merely to show it.
    EXPECT_EQ(controlText(dialog, LOGIN_ADDRESS_DISPLAY), "IP-адрес этого компьютера");
    EXPECT_EQ(SendDlgItemMessageW(dialog, LOGIN_PARTICIPANTS_LIST, LB_GETHORIZONTALEXTENT, 0, 0), 600);
    wchar_t className[32] = {};
    GetClassNameW(GetDlgItem(dialog, LOGIN_ADDRESS_INPUT), className, 32);
    // The class that openDialog registers; with a plain edit box in its place the IPM_ messages
    // would not work.
    EXPECT_STREQ(className, L"SysIPAddress32");
    for (int box : {LOGIN_NICK_DISPLAY, LOGIN_ADDRESS_DISPLAY})
        EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, box), GWL_STYLE) & WS_TABSTOP, 0) << "read-only box " << box;
}

// One input that Done must refuse, with the exact message box expected for it.
struct RefusedInput : NamedCase {
    const char* nickname;
    // When false, the address control stays blank, as the template made it.
    bool withAddress;
    const char* text;
    const char* caption;
    UINT flags;
    int field;   // where the focus is once the message has been read
};
// LoginDialogTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RefusedInputTest : public LoginDialogTest, public ::testing::WithParamInterface<RefusedInput> {};

TEST_P(RefusedInputTest, DoneShowsOneMessageBoxAndChangesNothing) {
    const RefusedInput& c = GetParam();
    typeNickname(c.nickname);
    // A valid address, so that the nickname is the one thing left to refuse.
    if (c.withAddress) typeAddress(10, 0, 0, 7);
    SetFocus(GetDlgItem(dialog, LOGIN_DONE_BUTTON));   // Done was clicked
    command(dialog, LOGIN_DONE_BUTTON);
    ASSERT_EQ(seenMessageBoxes.size(), 1u);
    HWND field = GetDlgItem(dialog, c.field);
    // The address control is made of four small edit boxes, and the focus lands in one of these
    // children, not in the control itself.
    EXPECT_TRUE(GetFocus() == field || IsChild(field, GetFocus())) << "the focus must go back to the field";
    EXPECT_EQ(seenMessageBoxes[0].text, c.text);
    EXPECT_EQ(seenMessageBoxes[0].caption, c.caption);
    EXPECT_EQ(seenMessageBoxes[0].flags, c.flags);
    // A refusal must leave the dialog ready for another try: no worker, the inputs still shown and
    // the information list still hidden.
    EXPECT_FALSE(login.started);
    EXPECT_EQ(worker.runs, 0);
    EXPECT_TRUE(shown(dialog, LOGIN_NICK_INPUT));
    EXPECT_FALSE(shown(dialog, LOGIN_INFO_LIST));
}

// The flags differ on purpose of the check: an empty field expects MB_OK, a colon expects
// MB_TOPMOST. The lone colon makes sure that it counts as a wrong nickname and not as an empty
// one.
INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest,
                         ::testing::Values(RefusedInput{"EmptyNickname", "", true, "Заполните поле \"ник\"",
                                                        "Заполнены не все поля", MB_OK, LOGIN_NICK_INPUT},
                                           RefusedInput{"ColonInNickname", "a:b", true,
                                                        "В нике не должно быть символа \":\"",
                                                        "Поле заполнено неправильно", MB_TOPMOST, LOGIN_NICK_INPUT},
                                           RefusedInput{"ColonAlone", ":", true, "В нике не должно быть символа \":\"",
                                                        "Поле заполнено неправильно", MB_TOPMOST, LOGIN_NICK_INPUT},
                                           RefusedInput{"UntouchedAddress", "аня", false, "Заполните поле \"IP-адрес\"",
                                                        "Заполнены не все поля", MB_OK, LOGIN_ADDRESS_INPUT}),
                         caseName);

TEST_F(LoginDialogTest, DoneTurnsTheInputsIntoDisplaysAndStartsTheWorkerOnce) {
    typeNickname("Вася 100%");
    typeAddress(192, 168, 1, 20);
    command(dialog, LOGIN_DONE_BUTTON);
    EXPECT_TRUE(seenMessageBoxes.empty());
    // The worker runs on its own thread, so its strings may be read only after this wait.
    ASSERT_TRUE(pumpUntil([] { return worker.finished.load(); })) << "the worker did not run";
    EXPECT_EQ(worker.nickname, ansi("Вася 100%")) << "the nickname goes out in code page 1251, as typed";
    EXPECT_EQ(worker.addressText, "192.168.1.20");
    // The worker reaches the dialog through this pointer alone, so Done has to fill it in before
    // the thread starts.
    EXPECT_EQ(request.dialog, &port);

    EXPECT_FALSE(shown(dialog, LOGIN_NICK_INPUT));
    EXPECT_FALSE(shown(dialog, LOGIN_ADDRESS_INPUT));
    for (int control : {LOGIN_NICK_DISPLAY, LOGIN_ADDRESS_DISPLAY, LOGIN_INFO_LABEL, LOGIN_INFO_LIST})
        EXPECT_TRUE(shown(dialog, control)) << control;
    EXPECT_EQ(controlText(dialog, LOGIN_NICK_DISPLAY), "Вася 100%");
    EXPECT_EQ(controlText(dialog, LOGIN_ADDRESS_DISPLAY), "192.168.1.20");

    // Done is inert from now on, and the check box keeps its mark; both say so.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, LOGIN_DONE_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, LOGIN_LOCAL_SERVER_CHECK)));
    // The command reaches the procedure although the button is disabled, so the procedure itself
    // must refuse a second start.
    command(dialog, LOGIN_DONE_BUTTON);
    clickCheckBox();
    EXPECT_FALSE(checkBoxMarked());
    // Success here means that nothing happened, so this wait takes its full 200 ms.
    EXPECT_FALSE(pumpUntil([] { return worker.runs > 1; }, 200ms)) << "a second worker was started";
}

TEST_F(LoginDialogTest, TheNicknameTakesAtMost49CharactersThatHaveAByteAndSaysWhy) {
    HWND input = GetDlgItem(dialog, LOGIN_NICK_INPUT);
    // Replaces the selection as typed or pasted text would. The character is a surrogate pair, two
    // UTF-16 units, and has no byte in code page 1251; both units must be refused together and
    // named as one character in the balloon.
    SendMessageW(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\U0001F600"));
    EXPECT_EQ(controlText(dialog, LOGIN_NICK_INPUT), "");
    EXPECT_EQ(utf8FromWide(login.balloon.shownText()), "Этот символ нельзя отправить: 😀");
    // Of the 60 letters the first 49 stay: text that is too long is cut, not refused as a whole.
    SendMessageW(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(std::wstring(60, L'n').c_str()));
    EXPECT_EQ(controlText(dialog, LOGIN_NICK_INPUT), std::string(49, 'n'));
    EXPECT_EQ(utf8FromWide(login.balloon.shownText()), "В ник входит не больше 49 знаков");
    typeAddress(127, 0, 0, 1);
    command(dialog, LOGIN_DONE_BUTTON);
    ASSERT_TRUE(pumpUntil([] { return worker.finished.load(); }));
    // The limit holds all the way to the worker, with no letter lost on the way.
    EXPECT_EQ(worker.nickname, std::string(49, 'n'));
}

// Ticking hides the address control without clearing it, so unticking brings back 10.1.2.3.
TEST_F(LoginDialogTest, CheckBoxSwapsTheAddressInputAndKeepsWhatWasTyped) {
    typeAddress(10, 1, 2, 3);
    clickCheckBox();
    EXPECT_TRUE(login.localServer);
    EXPECT_FALSE(shown(dialog, LOGIN_ADDRESS_INPUT));
    EXPECT_TRUE(shown(dialog, LOGIN_ADDRESS_DISPLAY));
    clickCheckBox();
    EXPECT_FALSE(login.localServer);
    EXPECT_TRUE(shown(dialog, LOGIN_ADDRESS_INPUT));
    EXPECT_FALSE(shown(dialog, LOGIN_ADDRESS_DISPLAY));
    EXPECT_EQ(controlText(dialog, LOGIN_ADDRESS_INPUT), "10.1.2.3");
}

TEST_F(LoginDialogTest, ThisComputerNeedsNoAddress) {
    typeNickname("аня");
    clickCheckBox();
    command(dialog, LOGIN_DONE_BUTTON);
    EXPECT_TRUE(seenMessageBoxes.empty());
    ASSERT_TRUE(pumpUntil([] { return worker.finished.load(); }));
    // The empty string is how the request says "this computer"; the words in the display box are
    // for the user and must not reach the worker.
    EXPECT_EQ(worker.addressText, "") << "the worker then connects to 127.0.0.1";
    EXPECT_EQ(controlText(dialog, LOGIN_ADDRESS_DISPLAY), "IP-адрес этого компьютера");
    command(dialog, LOGIN_LOCAL_SERVER_CHECK);   // a command that still arrives changes nothing
    EXPECT_TRUE(checkBoxMarked()) << "the choice is frozen once the worker runs";
    EXPECT_TRUE(login.localServer);
}

TEST_F(LoginDialogTest, EnterInAnInputBoxDoesNothing) {
    typeNickname("аня");
    // IDOK is what the dialog manager sends for Enter when there is no default button. The address
    // is still blank, so if this were taken for Done a message box would be recorded.
    command(dialog, IDOK);
    EXPECT_FALSE(login.started);
    EXPECT_FALSE(login.ended);
    EXPECT_TRUE(seenMessageBoxes.empty());
}

TEST_F(LoginDialogTest, WorkerChangesArriveInOrderOnTheDialogsThread) {
    worker.report = true;
    typeNickname("аня");
    clickCheckBox();
    command(dialog, LOGIN_DONE_BUTTON);
    // The worker has been waiting since Done, so its changes begin here and are carried out while
    // the next line pumps.
    SetEvent(worker.letGo);
    ASSERT_TRUE(pumpUntil([] { return worker.finished.load(); })) << "the worker's calls were not carried out";
    // Comparing whole lists checks the order as well as the content, and that no line came twice.
    EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST), (Lines{"Сокеты готовы", "Чат начат!"}));
    EXPECT_EQ(listLines(dialog, LOGIN_PARTICIPANTS_LIST), (Lines{"аня", "борис"}));
    EXPECT_EQ(controlText(dialog, LOGIN_FINAL_BUTTON), "Начать чат");
    EXPECT_TRUE(shown(dialog, LOGIN_PARTICIPANTS_LABEL));
    EXPECT_TRUE(shown(dialog, LOGIN_PARTICIPANTS_LIST));
    EXPECT_TRUE(shown(dialog, LOGIN_FINAL_BUTTON));
    EXPECT_EQ(textOf(dialog), "Чат - закрытие программы");

    // The final button ends the dialog, which the test sees by the flag, as there is no modal loop
    // to return from.
    command(dialog, LOGIN_FINAL_BUTTON);
    EXPECT_TRUE(login.ended);
}

TEST_F(LoginDialogTest, TheInformationListWrapsItsLinesAndFollowsTheNewest) {
    // The list stays hidden until Done, and no worker is started here, so the test shows it
    // itself.
    ShowWindow(GetDlgItem(dialog, LOGIN_INFO_LIST), SW_SHOW);
    const std::string longLine = "Ошибка соединения с сервером: сервер не отвечает, проверьте адрес";
    // Called on the dialog's own thread: the lines are read back without pumping, so each change
    // must be complete when the call returns. Eleven short lines come first, then the long one at
    // index 11.
    for (int i = 0; i < 12; ++i) port.appendLine(LOGIN_INFO_LIST, (i == 11 ? longLine : "Сокеты готовы").c_str());
    const Lines lines = listLines(dialog, LOGIN_INFO_LIST);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.back(), longLine) << "the whole line stays in the list";
    auto height = [&](int i) { return SendDlgItemMessageW(dialog, LOGIN_INFO_LIST, LB_GETITEMHEIGHT, i, 0); };
    // If a short line is 16 pixels high, the long one must reach 3 * 16 - 4 = 44, which means
    // about three rows of text.
    EXPECT_GE(height(11), 3 * height(0) - 4) << "a long line wraps into lines of its own";
    RECT client{};
    RECT newest{};
    GetClientRect(GetDlgItem(dialog, LOGIN_INFO_LIST), &client);
    SendDlgItemMessageW(dialog, LOGIN_INFO_LIST, LB_GETITEMRECT, 11, reinterpret_cast<LPARAM>(&newest));
    // A top index above 0 shows that the list has scrolled; the next check makes sure that it went
    // far enough for the wrapped line's last row.
    EXPECT_GT(SendDlgItemMessageW(dialog, LOGIN_INFO_LIST, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_LE(newest.bottom, client.bottom) << "the newest line is wholly in view";
}

TEST_F(LoginDialogTest, ChangesAfterTheDialogEndedAreDroppedWithoutWaiting) {
    worker.report = true;
    typeNickname("аня");
    clickCheckBox();
    command(dialog, LOGIN_DONE_BUTTON);
    // The worker is still held by its event, so the dialog surely ends before the first change is
    // made.
    command(dialog, IDCANCEL);   // Esc while the worker still connects
    EXPECT_TRUE(login.ended);
    DestroyWindow(dialog);
    // Keeps TearDown from destroying the window a second time.
    dialog = nullptr;
    // From here on the worker reports to a window that is gone. Each call has to return without an
    // answer from it, or `finished` would not be set within the limit.
    SetEvent(worker.letGo);
    EXPECT_TRUE(pumpUntil([] { return worker.finished.load(); })) << "a change to the ended dialog blocked the worker";
}


// The last login comes back at the next start, from a key of the test's own.
class LoginMemoryTest : public LoginDialogTest {
protected:
    // The constructor runs before SetUp, so the dialog opens with this key. Deleting the key first
    // removes what an interrupted run may have left, which would spoil the check for a first
    // start.
    LoginMemoryTest() {
        RegDeleteTreeW(HKEY_CURRENT_USER, TEST_KEY);
        keptLoginKey = TEST_KEY;
    }
    // Runs after TearDown, when the dialog that uses the key is closed.
    ~LoginMemoryTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, TEST_KEY); }
    static constexpr const wchar_t* TEST_KEY = L"Software\\lanchat-tests\\login-memory";
};

TEST_F(LoginMemoryTest, TheLastNicknameAndAddressAreFilledInNextTime) {
    EXPECT_EQ(controlText(dialog, LOGIN_NICK_INPUT), "") << "a first start";
    typeNickname("Борис");
    typeAddress(10, 1, 2, 3);
    command(dialog, LOGIN_DONE_BUTTON);
    // Done has been accepted, so the login is expected in the registry by now; the first dialog
    // stays open meanwhile.
    ASSERT_TRUE(login.started);

    // The next start is played by a second dialog with objects of its own, so the values can reach
    // it through the registry key alone.
    ClientState nextState;
    initClientState(nextState);
    LoginRequest nextRequest;
    WindowPort nextPort;
    // No engine calls are needed, because Done is never pressed in this dialog.
    LoginDialog next{nextState, nextRequest, nextPort, EngineCalls{}};
    // Set before the dialog is opened, as the fields are filled during its initialisation.
    next.loginKey = TEST_KEY;
    HWND again = openDialog(LOGIN_TEMPLATE, loginDialogProcedure, &next);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(controlText(again, LOGIN_NICK_INPUT), "Борис");
    DWORD address = 0;
    SendDlgItemMessageW(again, LOGIN_ADDRESS_INPUT, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    // Compared in packed form, with 10 in the highest byte and 3 in the lowest.
    EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(10, 1, 2, 3)));
    EXPECT_EQ(SendDlgItemMessageW(again, LOGIN_ADDRESS_INPUT, IPM_ISBLANK, 0, 0), 0)
        << "not blank: discovery leaves it as it is";
    DestroyWindow(again);
}

}   // namespace
