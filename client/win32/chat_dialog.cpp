#include "chat_dialog.h"

#include "accessible_names.h"
#include "chat_record.h"
#include "input_rules.h"
#include "program_icon.h"
#include "socket_events.h"
#include "traffic.h"
#include "wide_text.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr int KEY_CONTROLS[] = {CHAT_INPUT, CHAT_SEND_BUTTON, CHAT_LIST};
constexpr UINT TRAY_ICON_ID = 1;
constexpr int SLOT_STEP = 24;   // pixels at 96 dots per inch between the user's chat windows
constexpr UINT COPY_COMMAND = 1;
constexpr UINT SELECT_ALL_COMMAND = 2;

void endDialog(HWND dialog, ChatDialog& chat) {
    chat.port.detach();
    chat.ended = true;
    EndDialog(dialog, 0);
}

// A closed chat takes no more socket notices.
void followClosed(HWND dialog, ChatDialog& chat) {
    if (chat.state.closed && chat.watching) {
        stopWatchingSocket(dialog, currentSocket(chat.state));
        chat.watching = false;
    }
}

// Texts that the socket could not take at once wait in the engine; the socket's
// write notice, which comes once there is room again, sends them.
void sendWaitingTexts(ChatDialog& chat) {
    if (chat.engine.sendPendingTexts == nullptr || chat.engine.hasPendingTexts == nullptr) return;
    if (chat.engine.hasPendingTexts(chat.state)) chat.engine.sendPendingTexts(chat.state, &chat.port);
}

// The chat list follows its newest line while the user has not scrolled up; while
// the user has, the sign counts what came below.
class ListFollower {
public:
    explicit ListFollower(ChatDialog& chat) : chat_(chat) {
        linesBefore_ = lineCount();
        atBottom_ = chat_.list.newestInView();
        // Many lines may come at once: the list is drawn once, after all of them.
        SendMessageW(chat_.list.handle(), WM_SETREDRAW, FALSE, 0);
    }
    ~ListFollower() {
        HWND list = chat_.list.handle();
        for (LRESULT line = linesBefore_; line < lineCount(); ++line) unseen::lineAdded(chat_.unseen, atBottom_);
        // Drawing back on first: a list box that got lines meanwhile moves its top line
        // then, by a page counted in rows of its first line's height, which is wrong
        // for lines of several heights (the newest line ended below the list, taken
        // for a scroll up). The place is set after it.
        const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        if (atBottom_ && grew()) {
            chat_.list.showNewest();
        } else if (SendMessageW(list, LB_GETTOPINDEX, 0, 0) != top) {
            SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
        }
        chat_.sign.show(chat_.unseen);
        InvalidateRect(list, nullptr, TRUE);
    }
    bool grew() const { return lineCount() > linesBefore_; }

private:
    LRESULT lineCount() const { return SendMessageW(chat_.list.handle(), LB_GETCOUNT, 0, 0); }

    ChatDialog& chat_;
    LRESULT linesBefore_ = 0;
    bool atBottom_ = true;
};

// The list at its newest line: the sign has nothing more to say.
void bringListDown(ChatDialog& chat) {
    chat.list.showNewest();
    unseen::newestShown(chat.unseen);
    chat.sign.show(chat.unseen);
}

// The chat list's context menu: copy what is selected, or select every line.
void showListMenu(HWND list, const ChatDialog& chat, LPARAM at) {
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == static_cast<LPARAM>(-1)) {   // from the keyboard: at the list's corner
        point = {0, 0};
        ClientToScreen(list, &point);
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const bool any = SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0;
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), COPY_COMMAND, WideText("Копировать\tCtrl+C").c_str());
    AppendMenuW(menu, MF_STRING, SELECT_ALL_COMMAND, WideText("Выделить всё").c_str());
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, list, nullptr));
    DestroyMenu(menu);
    if (chosen == COPY_COMMAND) chat.list.copySelectedLines();
    if (chosen == SELECT_ALL_COMMAND) SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
}

// The chat list's own keys and scrolling: Ctrl+C copies the selected lines; once the
// user has scrolled down to the newest line, by whatever means, the sign goes.
LRESULT CALLBACK chatListKeys(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(list, chatListKeys, 0);
    auto& chat = *reinterpret_cast<ChatDialog*>(data);
    if (message == WM_KEYDOWN && wParam == 'C' && GetKeyState(VK_CONTROL) < 0) {
        chat.list.copySelectedLines();
        return 0;
    }
    if (message == WM_CONTEXTMENU) {
        showListMenu(list, chat, lParam);
        return 0;
    }
    LRESULT result = DefSubclassProc(list, message, wParam, lParam);
    const bool scrolls = message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_KEYDOWN ||
                         message == LB_SETTOPINDEX;
    if (scrolls && unseen::signShown(chat.unseen) && chat.list.newestInView()) {
        unseen::newestShown(chat.unseen);
        chat.sign.show(chat.unseen);
    }
    return result;
}

// The engine's lines for the chat list go to its wrapped list.
bool appendToList(HWND dialog, int list, const wchar_t* text, const LineLook& look) {
    auto* chat = reinterpret_cast<ChatDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (chat == nullptr || list != CHAT_LIST) return false;
    chat->list.addLine(text, look);
    return true;
}

// New lines while the user looks at another window: the task bar button flashes.
void flagNewLines(HWND dialog) {
    if (GetForegroundWindow() == dialog) return;
    FLASHWINFO flash{sizeof flash, dialog, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
}

// The space bar on any control of the dialog, once the chat has closed.
LRESULT CALLBACK spaceEndsClosedChat(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
    auto& chat = *reinterpret_cast<ChatDialog*>(data);
    bool space = (message == WM_KEYDOWN && wParam == VK_SPACE) || (message == WM_CHAR && wParam == ' ');
    // A blank in the middle of a sentence is text, even once the chat has closed:
    // the dialog must not end and take the transcript with it.
    if (space && chat.state.closed && !(GetDlgCtrlID(control) == CHAT_INPUT && GetWindowTextLengthW(control) > 0)) {
        if (message == WM_KEYDOWN && !chat.ended) endDialog(GetParent(control), chat);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, spaceEndsClosedChat, 0);
    return DefSubclassProc(control, message, wParam, lParam);
}

// The message input's keys for the list: the input has no use for PageUp and
// PageDown, and Ctrl+End there goes to the conversation's end, not the text's.
// The counter in it is its child, and takes its colours from it.
LRESULT CALLBACK inputKeys(HWND input, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto& chat = *reinterpret_cast<ChatDialog*>(data);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_PRIOR || wParam == VK_NEXT) {
            SendMessageW(chat.list.handle(), WM_VSCROLL, MAKEWPARAM(wParam == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0),
                         0);
            return 0;
        }
        if (wParam == VK_END && GetKeyState(VK_CONTROL) < 0) {
            bringListDown(chat);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = chat.bytesLeft.colour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_SIZE: {
        LRESULT result = DefSubclassProc(input, message, wParam, lParam);
        chat.bytesLeft.update();
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(input, inputKeys, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(input, message, wParam, lParam);
}

// The size and place the window had at the last start, fitted to the screen as it is
// now; a further window of the user's opens offset from it.
void takeKeptPlace(HWND dialog, ChatDialog& chat) {
    const KeptPlace kept = chat.placeKey != nullptr ? readKeptPlace(chat.placeKey) : KeptPlace{};
    WindowRect place = openingPlace(kept, chat.layout.minimumWindow, dialog);
    if (chat.windowSlot > 0) {
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        const RECT at{place.left, place.top, place.left + place.width, place.top + place.height};
        if (GetMonitorInfoW(MonitorFromRect(&at, MONITOR_DEFAULTTONEAREST), &screen)) {
            const RECT& work = screen.rcWork;
            HDC screenContext = GetDC(nullptr);
            const int step = MulDiv(SLOT_STEP, screenContext ? GetDeviceCaps(screenContext, LOGPIXELSY) : 96, 96);
            if (screenContext) ReleaseDC(nullptr, screenContext);
            place = offsetForSlot(place, chat.windowSlot, step,
                                  WindowRect{work.left, work.top, work.right - work.left, work.bottom - work.top});
        }
    }
    SetWindowPos(dialog, nullptr, place.left, place.top, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(dialog, &chat.normalPlace);
    if (kept.maximised) ShowWindow(dialog, SW_SHOWMAXIMIZED);
}

// Follows the window while it is neither maximised nor minimised: the place to keep.
void noteNormalPlace(HWND dialog, ChatDialog& chat) {
    if (!IsZoomed(dialog) && !IsIconic(dialog)) GetWindowRect(dialog, &chat.normalPlace);
}

void keepThisPlace(HWND dialog, const ChatDialog& chat) {
    if (chat.placeKey == nullptr || chat.normalPlace.right <= chat.normalPlace.left) return;
    const RECT& normal = chat.normalPlace;
    keepPlace(chat.placeKey,
              KeptPlace{{normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top},
                        IsZoomed(dialog) != FALSE});
}

void initialise(HWND dialog, ChatDialog& chat) {
    chat.window = dialog;
    chat.port.chat = &chat;
    chat.windowSlot = takeWindowSlot(&chat.slotMutex);
    // The dialog's own background, erased over the room a resize adds, must not
    // paint over its controls (chat_layout.cpp moves them without copying their bits).
    SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) | WS_CLIPCHILDREN);
    captureLayout(dialog, chat.layout);
    chat.list.attach(GetDlgItem(dialog, CHAT_LIST), true);
    chat.sign.attach(dialog, chat.list.handle());
    SetWindowSubclass(chat.list.handle(), chatListKeys, 0, reinterpret_cast<DWORD_PTR>(&chat));
    chat.port.attach(dialog);

    // The title, with the own nickname as plain text.
    beginChat(chat.state, &chat.port);
    // Before the first line, so that the transcript holds every one.
    if (chat.keepTranscript) {
        ListFollower follower(chat);
        startTranscript(chat.state, &chat.port, chat.transcriptFolder);
    }

    chat.balloon.attach(GetDlgItem(dialog, CHAT_INPUT));
    chat.bytesLeft.attach(GetDlgItem(dialog, CHAT_INPUT), inputrules::CHAT_INPUT_MAX_BYTES);
    SetWindowSubclass(GetDlgItem(dialog, CHAT_INPUT), inputKeys, 0, reinterpret_cast<DWORD_PTR>(&chat));
    // The template has no labels beside them.
    const ControlName names[] = {{CHAT_LIST, "Переписка"}, {CHAT_INPUT, "Сообщение"}};
    chat.controlsNamed = nameControls(dialog, names, 2);
    for (int control : KEY_CONTROLS)
        SetWindowSubclass(GetDlgItem(dialog, control), spaceEndsClosedChat, 0, reinterpret_cast<DWORD_PTR>(&chat));

    takeKeptPlace(dialog, chat);
    chat.watching = watchSocket(dialog, WM_CHAT_SOCKET, currentSocket(chat.state));
    // Whatever arrived before the watch began is taken as if announced now.
    if (chat.watching) PostMessageW(dialog, WM_CHAT_SOCKET, 0, dataWaitingNotice());
    followClosed(dialog, chat);
}

void onSocket(HWND dialog, ChatDialog& chat, LPARAM event) {
    if (isRoomToSend(event)) {
        ListFollower follower(chat);
        sendWaitingTexts(chat);
        followClosed(dialog, chat);
        return;
    }
    if (chat.engine.pollAndReceive == nullptr) return;
    bool grew = false;
    {
        ListFollower follower(chat);
        // A notice may be stale: pollAndReceive tests first and never waits.
        chat.engine.pollAndReceive(chat.state, &chat.port);
        grew = follower.grew();
    }
    if (grew) flagNewLines(dialog);
    // The end of the connection is announced once. What still waits before it is
    // taken one receive per message, so the window stays responsive, until the
    // receive meets the end itself.
    if (isEndOfConnection(event) && !chat.state.closed && isReadable(chat.state))
        PostMessageW(dialog, WM_CHAT_SOCKET, 0, event);
    followClosed(dialog, chat);
}

// The window's new size: the controls follow it, the list's lines are wrapped to its
// new width, and a list that showed its newest line still does.
void resize(HWND dialog, ChatDialog& chat, int clientWidth, int clientHeight) {
    HWND list = chat.list.handle();
    const bool following = chat.list.newestInView();
    RECT before{};
    GetClientRect(list, &before);
    applyLayout(dialog, chat.layout, clientWidth, clientHeight);
    RECT after{};
    GetClientRect(list, &after);
    if (after.right != before.right) chat.list.remeasure();
    if (following || chat.list.newestInView()) bringListDown(chat);
    chat.sign.place();
}

void sendStep(HWND dialog, ChatDialog& chat) {
    if (chat.state.closed) return;
    // The input's text in the wire's code page; longer texts are cut to 98 characters.
    char text[CHAT_TEXT_MAX_LENGTH + 1] = {};
    controlWireText(dialog, CHAT_INPUT, text, sizeof text);
    if (text[0] == '\0' || chat.engine.sendChatText == nullptr) return;
    {
        ListFollower follower(chat);
        chat.engine.sendChatText(chat.state, text, &chat.port);
    }
    // Whoever sends wants to see the conversation's end.
    bringListDown(chat);
    followClosed(dialog, chat);
}

// Shows `title` and `text` in a balloon from the notification area, the icon put there first.
void showTrayBalloon(ChatDialog& chat, const char* title, const char* text) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = chat.window;
    icon.uID = TRAY_ICON_ID;
    if (!chat.trayIcon) {
        icon.uFlags = NIF_ICON | NIF_TIP;
        icon.hIcon = reinterpret_cast<HICON>(SendMessageW(chat.window, WM_GETICON, ICON_SMALL, 0));
        GetWindowTextW(chat.window, icon.szTip, static_cast<int>(std::size(icon.szTip)));
        chat.trayIcon = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    }
    icon.uFlags = NIF_INFO;
    std::swprintf(icon.szInfoTitle, std::size(icon.szInfoTitle), L"%ls", WideText(title).c_str());
    std::swprintf(icon.szInfo, std::size(icon.szInfo), L"%ls", WideText(text).c_str());
    icon.dwInfoFlags = NIIF_INFO;
    if (chat.trayIcon) Shell_NotifyIconW(NIM_MODIFY, &icon);
    ++chat.balloons;
    std::swprintf(chat.lastBalloon, std::size(chat.lastBalloon), L"%ls: %ls", icon.szInfoTitle, icon.szInfo);
}

void removeTrayIcon(HWND dialog, ChatDialog& chat) {
    if (!chat.trayIcon) return;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = dialog;
    icon.uID = TRAY_ICON_ID;
    Shell_NotifyIconW(NIM_DELETE, &icon);
    chat.trayIcon = false;
}

// The participants panel's row `row` as it is now.
void showPerson(const ChatDialog& chat, int row) {
    HWND panel = GetDlgItem(chat.window, CHAT_PEOPLE_LIST);
    char text[PEOPLE_NICK_SIZE + 32];
    personText(chat.people.rows[row], text, sizeof text);
    if (row < SendMessageW(panel, LB_GETCOUNT, 0, 0)) SendMessageW(panel, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    SendMessageW(panel, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(WideText(text).c_str()));
}

}   // namespace

void ChatWindowPort::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    if (chat != nullptr) {
        const clock_time::LocalTime now = chat->now();
        char dayLine[96];
        if (dayLineDue(chat->lastDay, now.year, now.month, now.day, dayLine, sizeof dayLine))
            WindowPort::appendChatLine(dayLine, ChatLineParts{});
    }
    WindowPort::appendChatLine(utf8Text, parts);
}

void ChatWindowPort::chatStarted(const ChatRoster& roster) {
    if (chat == nullptr) return;
    startPeople(chat->people, roster);
    for (int row = 0; row < chat->people.count; ++row) showPerson(*chat, row);
}

void ChatWindowPort::participantLeft(int index, const char*, int) {
    if (chat == nullptr) return;
    const int row = markGone(chat->people, index);
    if (row >= 0) showPerson(*chat, row);
}

void ChatWindowPort::chatLine(const ChatLineEvent& line) {
    if (chat == nullptr || line.own) return;
    if (mentionsNickname(line.text, ownNickname(chat->people))) {
        const LRESULT count = SendMessageW(chat->list.handle(), LB_GETCOUNT, 0, 0);
        if (count > 0) chat->list.markMention(static_cast<int>(count - 1));
    }
    if (GetForegroundWindow() != chat->window) showTrayBalloon(*chat, line.nickname, line.text);
}

INT_PTR CALLBACK chatDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        showProgramIcon(dialog);
        initialise(dialog, *reinterpret_cast<ChatDialog*>(lParam));
        SetFocus(GetDlgItem(dialog, CHAT_INPUT));
        return FALSE;   // the focus is set
    }
    auto* chat = reinterpret_cast<ChatDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (chat == nullptr) return FALSE;
    switch (message) {
    case WM_GETMINMAXINFO:
        limitSize(dialog, chat->layout, *reinterpret_cast<MINMAXINFO*>(lParam));
        return TRUE;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) resize(dialog, *chat, LOWORD(lParam), HIWORD(lParam));
        noteNormalPlace(dialog, *chat);
        return TRUE;
    case WM_MOVE:
        noteNormalPlace(dialog, *chat);
        return TRUE;
    case WM_DIALOG_CHANGE:
        WindowPort::carryOut(dialog, lParam, appendToList);
        return TRUE;
    case WM_MEASUREITEM:
        return chat->list.measureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM:
        return chat->list.drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_CHAT_SOCKET:
        if (!chat->state.closed) onSocket(dialog, *chat, lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == CHAT_INPUT && (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_CHANGE)) {
            fitInputText(chat->balloon, inputrules::CHAT_INPUT_MAX_BYTES);
            chat->bytesLeft.update();
            return TRUE;
        }
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            if (!chat->state.closed) {
                const bool typed = GetWindowTextLengthW(GetDlgItem(dialog, CHAT_INPUT)) > 0;
                if (typed && chat->confirmLeaving != nullptr && !chat->confirmLeaving(dialog)) return TRUE;
                recordLeaving(chat->state);
            }
            if (!chat->ended) endDialog(dialog, *chat);
            return TRUE;
        case CHAT_UNSEEN_SIGN:
            bringListDown(*chat);
            SetFocus(GetDlgItem(dialog, CHAT_INPUT));   // back to typing, what was typed kept as it is
            return TRUE;
        case IDOK:   // Enter where no button has the focus: the dialog has no default button
        case CHAT_SEND_BUTTON:
            sendStep(dialog, *chat);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        keepThisPlace(dialog, *chat);
        removeTrayIcon(dialog, *chat);
        if (chat->slotMutex != nullptr) CloseHandle(chat->slotMutex);
        chat->slotMutex = nullptr;
        chat->port.detach();
        chat->list.release();
        endTranscript(chat->state);
        if (chat->watching) stopWatchingSocket(dialog, currentSocket(chat->state));
        chat->watching = false;
        return FALSE;
    default:
        return FALSE;
    }
}

bool askBeforeLeaving(HWND dialog) {
    wchar_t title[128] = {};
    GetWindowTextW(dialog, title, 128);
    // "No" first: Enter on the question keeps the text.
    return MessageBoxW(dialog, WideText(LEAVE_QUESTION).c_str(), title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

void runChatDialog(ChatDialog& chat) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(CHAT_TEMPLATE), nullptr, chatDialogProcedure,
                    reinterpret_cast<LPARAM>(&chat));
}
