#include "login_dialog.h"

#include "accessible_names.h"

#include "input_rules.h"
#include "program_icon.h"
#include "server_finder.h"
#include "wide_text.h"

#include <commctrl.h>

#include <cstring>

namespace {

constexpr int PARTICIPANTS_LIST_EXTENT = 600;   // pixels
constexpr int ADDRESS_READ_SIZE = 149;          // 148 characters and the zero

// What the worker thread needs; it may outlive the dialog, so it gets its own copy.
struct WorkerStart {
    ClientState* state;
    LoginRequest* request;
    int (*connectionWorker)(ClientState&, LoginRequest&);
};

DWORD WINAPI workerThread(void* argument) {
    WorkerStart start = *static_cast<WorkerStart*>(argument);
    delete static_cast<WorkerStart*>(argument);
    return static_cast<DWORD>(start.connectionWorker(*start.state, *start.request));
}

void showControl(HWND dialog, int control, bool shown) {
    ShowWindow(GetDlgItem(dialog, control), shown ? SW_SHOW : SW_HIDE);
}

void endDialog(HWND dialog, LoginDialog& login) {
    login.port.detach();
    login.ended = true;
    EndDialog(dialog, 0);
}

// A message about the input `field`; once it is closed the focus is back in that
// field, its text selected, instead of on Done, where Enter would press Done again.
void message(HWND dialog, LoginDialog& login, int field, const char* text, const char* caption, UINT flags) {
    login.messageBox(dialog, WideText(text).c_str(), WideText(caption).c_str(), flags);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field)), TRUE);
}

// Starts ConnectionWorker detached; a thread that cannot be started is not reported.
void startWorker(LoginDialog& login) {
    if (login.engine.connectionWorker == nullptr) return;
    auto* start = new WorkerStart{&login.state, &login.request, login.engine.connectionWorker};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, workerThread, start, 0, &threadId);
    if (thread == nullptr) {
        delete start;   // without a worker the dialog stays as it is until the user ends it
        return;
    }
    CloseHandle(thread);
}

// The worker's lines for the information list go to its wrapped list, which
// follows its newest line unless the user has scrolled up to read.
bool appendToList(HWND dialog, int list, const wchar_t* text, const LineLook& look) {
    auto* login = reinterpret_cast<LoginDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (login == nullptr || list != LOGIN_INFO_LIST) return false;
    const bool following = login->infoList.newestInView();
    login->infoList.addLine(text, look);
    if (following) login->infoList.showNewest();
    return true;
}

// And their new texts in their places (the discovery's lines).
bool replaceInList(HWND dialog, int list, int row, const wchar_t* text) {
    auto* login = reinterpret_cast<LoginDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (login == nullptr || list != LOGIN_INFO_LIST) return false;
    login->infoList.replaceLine(row, text);
    return true;
}

void initialise(HWND dialog, LoginDialog& login) {
    login.infoList.attach(GetDlgItem(dialog, LOGIN_INFO_LIST), false);
    login.balloon.attach(GetDlgItem(dialog, LOGIN_NICK_INPUT));
    SetDlgItemTextW(dialog, LOGIN_ADDRESS_DISPLAY, WideText("IP-адрес этого компьютера").c_str());
    SendDlgItemMessageW(dialog, LOGIN_PARTICIPANTS_LIST, LB_SETHORIZONTALEXTENT, PARTICIPANTS_LIST_EXTENT, 0);
    if (login.loginKey != nullptr) {
        const KeptLogin kept = readKeptLogin(login.loginKey);
        SetDlgItemTextW(dialog, LOGIN_NICK_INPUT, kept.nickname);
        SendDlgItemMessageW(dialog, LOGIN_NICK_INPUT, EM_SETSEL, 0, -1);
        if (kept.hasAddress) SendDlgItemMessageW(dialog, LOGIN_ADDRESS_INPUT, IPM_SETADDRESS, 0, kept.address);
    }
    login.port.attach(dialog);
    // In the template each label follows its control, where a screen reader does not look.
    const ControlName names[] = {
        {LOGIN_NICK_INPUT, "Ваш ник"},
        {LOGIN_NICK_DISPLAY, "Ваш ник"},
        {LOGIN_ADDRESS_INPUT, "IP-адрес сервера"},
        {LOGIN_ADDRESS_DISPLAY, "IP-адрес сервера"},
        {LOGIN_INFO_LIST, "Информация"},
        {LOGIN_PARTICIPANTS_LIST, "Чат с пользователями начат"},
    };
    nameControls(dialog, names, static_cast<int>(sizeof names / sizeof names[0]));
}

void checkBoxStep(HWND dialog, LoginDialog& login) {
    if (login.started) {
        // The choice is frozen once the worker runs.
        CheckDlgButton(dialog, LOGIN_LOCAL_SERVER_CHECK, login.localServer ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    login.localServer = !login.localServer;
    showControl(dialog, LOGIN_ADDRESS_INPUT, !login.localServer);
    showControl(dialog, LOGIN_ADDRESS_DISPLAY, login.localServer);
}

void doneStep(HWND dialog, LoginDialog& login) {
    if (login.started) return;
    // The nickname goes on in the wire's code page, its first 49 characters.
    char nickname[NICK_SIZE] = {};
    const std::size_t length = controlWireText(dialog, LOGIN_NICK_INPUT, nickname, sizeof nickname);
    const inputrules::NicknameFault fault = inputrules::nicknameFault(nickname, length);
    if (fault != inputrules::NicknameFault::None) {
        message(dialog, login, LOGIN_NICK_INPUT, inputrules::nicknameFaultText(fault),
                inputrules::nicknameFaultCaption(fault),
                fault == inputrules::NicknameFault::Empty ? MB_OK : MB_TOPMOST);
        return;
    }
    char address[ADDRESS_READ_SIZE] = {};
    if (!login.localServer) {
        controlWireText(dialog, LOGIN_ADDRESS_INPUT, address, sizeof address);
        if (std::strcmp(address, "0.0.0.0") == 0) {
            message(dialog, login, LOGIN_ADDRESS_INPUT, "Заполните поле \"IP-адрес\"", "Заполнены не все поля", MB_OK);
            return;
        }
    }

    if (login.loginKey != nullptr) {
        wchar_t typed[64] = {};
        GetDlgItemTextW(dialog, LOGIN_NICK_INPUT, typed, 64);
        DWORD typedAddress = 0;
        SendDlgItemMessageW(dialog, LOGIN_ADDRESS_INPUT, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&typedAddress));
        keepLogin(login.loginKey, typed, login.localServer ? nullptr : &typedAddress);
    }

    // The nickname as it goes out.
    SetDlgItemTextW(dialog, LOGIN_NICK_DISPLAY, WideText(DialogText().wire(nickname, NICK_SIZE).c_str()).c_str());
    showControl(dialog, LOGIN_NICK_INPUT, false);
    showControl(dialog, LOGIN_NICK_DISPLAY, true);
    showControl(dialog, LOGIN_ADDRESS_DISPLAY, true);
    showControl(dialog, LOGIN_INFO_LABEL, true);
    showControl(dialog, LOGIN_INFO_LIST, true);
    if (!login.localServer) {
        SetDlgItemTextW(dialog, LOGIN_ADDRESS_DISPLAY, WideText(address).c_str());
        showControl(dialog, LOGIN_ADDRESS_INPUT, false);
    }
    // From here on the choice is frozen and Done does nothing: both say so. The
    // focus leaves Done for the next control, the information list.
    SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(GetDlgItem(dialog, LOGIN_LOCAL_SERVER_CHECK), FALSE);
    EnableWindow(GetDlgItem(dialog, LOGIN_DONE_BUTTON), FALSE);

    static_assert(sizeof nickname == sizeof login.request.nickname);
    static_assert(sizeof address <= sizeof login.request.addressText);
    std::memcpy(login.request.nickname, nickname, sizeof nickname);
    std::memcpy(login.request.addressText, address, sizeof address);
    login.request.dialog = &login.port;

    stopServerFinder(dialog, login.discovery);   // the information list is the worker's from here on
    startWorker(login);
    login.started = true;
}

}   // namespace

INT_PTR CALLBACK loginDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        showProgramIcon(dialog);
        auto& login = *reinterpret_cast<LoginDialog*>(lParam);
        initialise(dialog, login);
        startServerFinder(dialog, login.discovery, login.engine.startServerDiscovery, &login.port);
        return TRUE;   // the focus goes to the first control that takes it: the nickname
    }
    auto* login = reinterpret_cast<LoginDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (login == nullptr) return FALSE;
    switch (message) {
    case WM_DIALOG_CHANGE:
        WindowPort::carryOut(dialog, lParam, appendToList, replaceInList);
        return TRUE;
    case WM_DISCOVERY_SOCKET:
        takeFinderAnswers(dialog, login->discovery, &login->port, !login->started);
        return TRUE;
    case WM_TIMER:
        if (wParam != DISCOVERY_TIMER) return FALSE;
        askFinderAgain(dialog, login->discovery);
        return TRUE;
    case WM_MEASUREITEM:
        return login->infoList.measureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM:
        return login->infoList.drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == LOGIN_NICK_INPUT && (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_CHANGE)) {
            fitInputText(login->balloon, inputrules::NICK_INPUT_MAX_BYTES);
            return TRUE;
        }
        // The command number alone decides; Enter in an input box (IDOK) does nothing.
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case LOGIN_FINAL_BUTTON:
            endDialog(dialog, *login);
            return TRUE;
        case LOGIN_LOCAL_SERVER_CHECK:
            checkBoxStep(dialog, *login);
            return TRUE;
        case LOGIN_DONE_BUTTON:
            doneStep(dialog, *login);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        stopServerFinder(dialog, login->discovery);
        login->port.detach();
        login->infoList.release();
        return FALSE;
    default:
        return FALSE;
    }
}

void runLoginDialog(LoginDialog& login) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(LOGIN_TEMPLATE), nullptr, loginDialogProcedure,
                    reinterpret_cast<LPARAM>(&login));
}
