/*
 * Makes dialogs on the calling thread, runs their messages, and reads their controls back as UTF-8
 * for comparison. Nothing here runs a modal loop: a test opens a dialog, sends it commands
 * directly, and pumps whenever another thread's work has to reach the window. Text goes into
 * controls as UTF-16 and comes back through the same conversion, while the code page helpers give
 * the byte form. Pictures are drawn into a bitmap in memory, so they do not depend on what covers
 * the window.
 */
#include "dialog_harness.h"

#include "codepage.h"
#include "wide_text.h"

#include <commctrl.h>

#include <cstdio>

HWND openDialog(int templateNumber, DLGPROC procedure, void* parameter) {
    // Runs once per process, before the first dialog: a template with an IP address control cannot
    // be made until that class is registered.
    static const bool classesReady = [] {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_INTERNET_CLASSES};
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    // WM_INITDIALOG is handled inside this call, so whatever `parameter` points to must be fully
    // set up beforehand.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateNumber), nullptr, procedure,
                                     reinterpret_cast<LPARAM>(parameter));
    if (dialog == nullptr)
        std::fprintf(stderr, "dialog %d not made: error %lu, common controls %s\n", templateNumber, GetLastError(),
                     classesReady ? "ready" : "not ready");
    return dialog;
}

// IsDialogMessage is not called, so Tab, Enter and Esc are not turned into dialog commands here;
// tests send those with command().
void pumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return waitUntil(done, limit, [] {
        // Sleeps until a message (sent ones included) arrives, at most 50 ms at a time.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pumpPending();
    });
}

// Sent, not posted: the procedure has finished when this returns. It goes to the dialog itself, so
// a disabled button does not hold it back.
void command(HWND dialog, int commandNumber) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(commandNumber, BN_CLICKED), 0);
}

std::string textOf(HWND window) {
    // Holds 1023 characters and the terminator; longer text is cut.
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return utf8FromWide(text);
}

std::string controlText(HWND dialog, int control) { return textOf(GetDlgItem(dialog, control)); }

std::vector<std::string> listLines(HWND dialog, int list) {
    std::vector<std::string> lines;
    LRESULT count = SendDlgItemMessageW(dialog, list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendDlgItemMessageW(dialog, list, LB_GETTEXTLEN, i, 0);
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence one more.
        std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
        SendDlgItemMessageW(dialog, list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(utf8FromWide(line.c_str()));
    }
    return lines;
}

bool shown(HWND dialog, int control) {
    // The control's own style bit, which IsWindowVisible would mix with the visibility of its
    // parents.
    return (GetWindowLongW(GetDlgItem(dialog, control), GWL_STYLE) & WS_VISIBLE) != 0;
}

void setControlText(HWND dialog, int control, const std::string& utf8Text) {
    SetDlgItemTextW(dialog, control, WideText(utf8Text.c_str()).c_str());
}

Picture pictureOf(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    Picture picture;
    picture.width = area.right;
    picture.height = area.bottom;
    BITMAPINFO format{};
    // The negative height puts the top row first in memory, and 32 bits per pixel leave no padding
    // between rows.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    // Without a bitmap the result is an empty Picture, whose width and height are 0 to match its
    // missing pixels.
    if (bitmap == nullptr || bits == nullptr) {
        DeleteDC(memory);
        return {};
    }
    HGDIOBJ before = SelectObject(memory, bitmap);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch its drawing, so it must be flushed before the bits are read directly.
    GdiFlush();
    const auto* row = static_cast<const unsigned char*>(bits);
    // The bytes lie in memory as blue, green, red and one unused.
    for (int i = 0; i < picture.width * picture.height; ++i, row += 4)
        picture.pixels.push_back(RGB(row[2], row[1], row[0]));
    // A bitmap must be out of its device context before it can be deleted.
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

// For RGB(10, 200, 30) and RGB(20, 150, 30) the gaps are 10, 50 and 0, so the distance is 50.
int colourDistance(COLORREF a, COLORREF b) {
    auto gap = [](int x, int y) { return x > y ? x - y : y - x; };
    int red = gap(GetRValue(a), GetRValue(b));
    int green = gap(GetGValue(a), GetGValue(b));
    int blue = gap(GetBValue(a), GetBValue(b));
    return red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
}

std::string ansi(const std::string& utf8Text) {
    // A character takes at least one byte in UTF-8 and at most one in the code page, so the
    // input's size is enough, with one more for a terminator.
    std::string out(utf8Text.size() + 1, '\0');
    out.resize(wireFromWide(WideText(utf8Text.c_str()).c_str(), out.data(), out.size()));
    return out;
}

std::string utf8(const std::string& ansiText) {
    // One code page byte becomes at most three in UTF-8, as the euro sign does.
    std::string out(ansiText.size() * 3 + 1, '\0');
    out.resize(codepage::utf8Decoder().decode(ansiText.data(), ansiText.size(), out.data(), out.size()));
    return out;
}

std::string describe(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? " | " : "") + lines[i];
    return out + "]";
}
