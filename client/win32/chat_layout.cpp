#include "chat_layout.h"

#include "dialog_port.h"

namespace {

RECT clientRectOf(HWND dialog, int control) {
    RECT area{};
    HWND window = GetDlgItem(dialog, control);
    GetWindowRect(window, &area);
    // A RECT is two POINTs in a row, hence the count of 2; the null source window stands for the
    // screen, whose coordinates GetWindowRect gives.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

int widthOf(const RECT& area) { return area.right - area.left; }
int heightOf(const RECT& area) { return area.bottom - area.top; }

}   // namespace

void captureLayout(HWND dialog, ChatLayout& layout) {
    RECT window{};
    RECT client{};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    layout.minimumWindow = {widthOf(window), heightOf(window)};
    layout.templateClient = {client.right, client.bottom};
    layout.list = clientRectOf(dialog, CHAT_LIST);
    layout.input = clientRectOf(dialog, CHAT_INPUT);
    layout.send = clientRectOf(dialog, CHAT_SEND_BUTTON);
    layout.people = clientRectOf(dialog, CHAT_PEOPLE_LIST);
}

void applyLayout(HWND dialog, const ChatLayout& layout, int clientWidth, int clientHeight) {
    if (layout.templateClient.cx == 0) return;   // not captured yet
    // A minimised window keeps its controls as they are; one held below its template
    // by a small screen takes them in by what it lacks (the list and the input narrower,
    // Send further left).
    const int wider = clientWidth - layout.templateClient.cx;
    const int taller = clientHeight - layout.templateClient.cy;
    if (clientWidth == 0 || clientHeight == 0) return;
    if (widthOf(layout.list) + wider < widthOf(layout.send) || heightOf(layout.list) + taller < heightOf(layout.send))
        return;
    const struct {
        int control;
        const RECT& area;
        int x, y, width, height;
    } places[] = {
        {CHAT_LIST, layout.list, 0, 0, wider, taller},
        {CHAT_INPUT, layout.input, 0, taller, wider, 0},
        {CHAT_SEND_BUTTON, layout.send, wider, taller, 0, 0},
        {CHAT_PEOPLE_LIST, layout.people, wider, 0, 0, taller},
    };
    // Each control is drawn anew where it lands. With its old pixels copied there, a
    // control counts as drawn, and the dialog's background, erased over the room the
    // window gained, then covered it: Send was gone after a resize until clicked.
    HDWP moves = BeginDeferWindowPos(4);
    for (const auto& place : places) {
        if (moves == nullptr) break;
        moves = DeferWindowPos(moves, GetDlgItem(dialog, place.control), nullptr, place.area.left + place.x,
                               place.area.top + place.y, widthOf(place.area) + place.width,
                               heightOf(place.area) + place.height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    if (moves != nullptr) EndDeferWindowPos(moves);
}

void limitSize(HWND dialog, const ChatLayout& layout, MINMAXINFO& limits) {
    if (layout.minimumWindow.cx == 0) return;
    limits.ptMinTrackSize = {layout.minimumWindow.cx, layout.minimumWindow.cy};
    // With large fonts on a small screen the template may be larger than the screen's
    // work area: the window must still fit it, close box and Send on the screen.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &screen)) {
        const LONG width = screen.rcWork.right - screen.rcWork.left;
        const LONG height = screen.rcWork.bottom - screen.rcWork.top;
        if (limits.ptMinTrackSize.x > width) limits.ptMinTrackSize.x = width;
        if (limits.ptMinTrackSize.y > height) limits.ptMinTrackSize.y = height;
    }
}
