/*
 * Keeps an owner-drawn list box whose items are as tall as their wrapped text, with each line's
 * look packed into its item data. addLine and replaceLine store text, look and measured height;
 * drawItem later unpacks the look and paints. heightOf and drawItem must agree on width, font and
 * DrawText flags, so both go through textArea, fontFor and TEXT_FORMAT; a change to one side alone
 * would cut lines off or leave gaps. attach has to come first, since it supplies the window, the
 * scale and the two derived fonts the others use; after release, measureItem and drawItem decline
 * their items.
 */
#include "wrapped_list.h"

#include "line_colours.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Room around the parts of a line, in pixels at 96 dots per inch (scaled()).
constexpr int MARGIN = 4;          // left and right of the whole line
constexpr int PADDING = 1;         // above and below the text
constexpr int MARKER_WIDTH = 3;    // the bar that sets the own lines apart
constexpr int TIME_GAP = 8;        // between the time and the text
// heightOf clamps to this, so text that wraps to more than 255 pixels is cut at the bottom.
constexpr int MOST_HEIGHT = 255;   // the tallest item a list box takes (LB_SETITEMHEIGHT)

// How DrawText lays out a line: wrapped at word breaks, and a word longer than the
// line broken where the line ends, as an edit control does; '&' is no mnemonic.
constexpr UINT TEXT_FORMAT = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

// The longest line the engine shows, in UTF-16 units, with room to spare.
constexpr int MOST_TEXT = 1024;

// The look travels in the item's data, packed: the list holds it with the text.
static_assert(sizeof(LPARAM) >= 8, "a line's look takes 39 bits of the item data");
// From the low end: 4 bits of kind, 8 of participant, 8 of nickname length, 18 of time, 1 of
// mention. Participant and time are stored plus one, so that their -1 becomes 0. An Own line of
// participant 2 with a 5-unit nickname and no time packs to 1 + (3 << 4) + (5 << 12) = 0x5031.
// Participants up to 254, nicknames up to 255 units and any second of a day survive the masks;
// larger values would lose their high bits.
LPARAM pack(const LineLook& look) {
    std::uint64_t bits = static_cast<std::uint64_t>(look.kind);
    bits |= static_cast<std::uint64_t>((look.participant + 1) & 0xFF) << 4;
    bits |= static_cast<std::uint64_t>(look.nicknameUnits & 0xFF) << 12;
    bits |= static_cast<std::uint64_t>((look.secondOfDay + 1) & 0x3FFFF) << 20;
    bits |= static_cast<std::uint64_t>(look.mention ? 1 : 0) << 38;
    return static_cast<LPARAM>(bits);
}
// The exact reverse of pack: shifts and masks must change together in both. Data of 0 gives a
// default LineLook, with no participant and no time.
LineLook unpack(LPARAM data) {
    const auto bits = static_cast<std::uint64_t>(data);
    LineLook look;
    look.kind = static_cast<LineKind>(bits & 0xF);
    look.participant = static_cast<int>((bits >> 4) & 0xFF) - 1;
    look.nicknameUnits = static_cast<int>((bits >> 12) & 0xFF);
    look.secondOfDay = static_cast<int>((bits >> 20) & 0x3FFFF) - 1;
    look.mention = ((bits >> 38) & 1) != 0;
    return look;
}

// Line `index`'s text into text (MOST_TEXT units); its length, or -1.
int lineText(HWND list, int index, wchar_t* text) {
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so a length of 1023 is the
    // most that fits the buffer.
    if (length == LB_ERR || length >= MOST_TEXT) return -1;
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return static_cast<int>(length);
}

// 3725 gives the parts 1, 2 and 5, hence "01:02:05". Expects 0 to 86399; callers keep -1 away. The
// third pass writes the terminator where the others write a colon.
void formatTime(int secondOfDay, wchar_t* out) {   // "HH:MM:SS", 9 units
    const int parts[] = {secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
    for (int i = 0; i < 3; ++i) {
        out[i * 3] = static_cast<wchar_t>(L'0' + parts[i] / 10 % 10);
        out[i * 3 + 1] = static_cast<wchar_t>(L'0' + parts[i] % 10);
        out[i * 3 + 2] = i < 2 ? L':' : L'\0';
    }
}

// A device context of the list with its font, given back when it goes.
class ListContext {
public:
    explicit ListContext(HWND list) : list_(list), context_(GetDC(list)) {
        font_ = SelectObject(context_, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    }
    ~ListContext() {
        // The font the context came with goes back in before the context is released, so that the
        // list's font is not left selected in it.
        SelectObject(context_, font_);
        ReleaseDC(list_, context_);
    }
    HDC get() const { return context_; }

private:
    HWND list_;
    HDC context_;
    HGDIOBJ font_;
};

}   // namespace

// MulDiv rounds to the nearest whole pixel: at 144 dots per inch a margin of 4 becomes 6 and a
// padding of 1 becomes 2.
int WrappedList::scaled(int pixels) const { return MulDiv(pixels, dotsPerInch_, 96); }

void WrappedList::attach(HWND list, bool withTimes) {
    list_ = list;
    withTimes_ = withTimes;
    HDC screen = GetDC(list);
    dotsPerInch_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(list, screen);
    if (dotsPerInch_ <= 0) dotsPerInch_ = 96;
    LOGFONTW font{};
    // A list still using the system font answers WM_GETFONT with null; GetObjectW then gives 0, no
    // fonts are made, and fontFor falls back to the list's own.
    if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), sizeof font, &font) != 0) {
        LOGFONTW italic = font;
        italic.lfItalic = TRUE;
        italic_ = CreateFontIndirectW(&italic);
        font.lfWeight = FW_BOLD;
        bold_ = CreateFontIndirectW(&font);
    }
}

// Clearing the handles makes a second call harmless. The list's own font is left alone, as it was
// not created here.
void WrappedList::release() {
    for (HFONT* font : {&italic_, &bold_}) {
        if (*font != nullptr) DeleteObject(*font);
        *font = nullptr;
    }
    list_ = nullptr;
}

HFONT WrappedList::fontFor(const LineLook& look) const {
    if (look.kind == LineKind::Notice && italic_ != nullptr) return italic_;
    if (look.kind == LineKind::Own && bold_ != nullptr) return bold_;
    return reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0));
}

// Measured in whatever font the context holds, so the list's own font must be selected at the
// call. With the bold one the column would come out wider and the text would wrap differently from
// how it was measured.
int WrappedList::timeColumnWidth(HDC context) const {
    if (!withTimes_) return 0;
    SIZE size{};
    GetTextExtentPoint32W(context, L"00:00:00", 8, &size);
    return size.cx + scaled(TIME_GAP);
}

// At 96 dots per inch without times, an item from 0 to 200 gives text from 7 to 196. The marker's
// room is taken for lines of every kind, which keeps their texts aligned.
RECT WrappedList::textArea(const RECT& item, HDC context) const {
    RECT area = item;
    area.left += scaled(MARGIN) + scaled(MARKER_WIDTH) + timeColumnWidth(context);
    area.right -= scaled(MARGIN);
    area.top += scaled(PADDING);
    area.bottom -= scaled(PADDING);
    // A list narrower than its margins and time column still leaves a width of one pixel to wrap
    // in.
    if (area.right <= area.left) area.right = area.left + 1;
    return area;
}

int WrappedList::heightOf(HDC context, const wchar_t* text, const LineLook& look) const {
    RECT client{};
    GetClientRect(list_, &client);
    // Comes before the line's font is selected, because the time column is measured in the list's
    // font.
    RECT area = textArea(client, context);
    area.bottom = area.top;
    HGDIOBJ before = SelectObject(context, fontFor(look));
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    // DT_CALCRECT draws nothing and only moves the bottom of the rectangle down to fit the wrapped
    // text.
    DrawTextW(context, text, -1, &area, TEXT_FORMAT | DT_CALCRECT);
    SelectObject(context, before);
    int height = area.bottom - area.top;
    // An empty text measures as no height, yet still gets a full line.
    if (height < metrics.tmHeight) height = metrics.tmHeight;
    height += 2 * scaled(PADDING);
    return height < MOST_HEIGHT ? height : MOST_HEIGHT;
}

void WrappedList::addLine(const wchar_t* text, const LineLook& look) {
    LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index == LB_ERR || index == LB_ERRSPACE) return;
    SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(index), pack(look));
    ListContext context(list_);
    SendMessageW(list_, LB_SETITEMHEIGHT, static_cast<WPARAM>(index), heightOf(context.get(), text, look));
}

bool WrappedList::replaceLine(int index, const wchar_t* text) {
    // The look must be read before the deletion, which discards the item's data along with its
    // text.
    const LineLook look = lookOf(index);
    if (SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0) == LB_ERR) return false;
    LRESULT inserted = SendMessageW(list_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    if (inserted == LB_ERR || inserted == LB_ERRSPACE) return false;
    SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(inserted), pack(look));
    ListContext context(list_);
    SendMessageW(list_, LB_SETITEMHEIGHT, static_cast<WPARAM>(inserted), heightOf(context.get(), text, look));
    return true;
}

void WrappedList::remeasure() {
    ListContext context(list_);
    wchar_t text[MOST_TEXT];
    const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (lineText(list_, i, text) < 0) continue;
        SendMessageW(list_, LB_SETITEMHEIGHT, static_cast<WPARAM>(i), heightOf(context.get(), text, lookOf(i)));
    }
}

bool WrappedList::measureItem(MEASUREITEMSTRUCT& item) const {
    // MEASUREITEMSTRUCT carries no window handle, so the list is recognised by its control
    // identifier.
    if (list_ == nullptr || item.CtlType != ODT_LISTBOX || item.CtlID != static_cast<UINT>(GetDlgCtrlID(list_)))
        return false;
    // One line of text for now; addLine sets the height of the wrapped text.
    ListContext context(list_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context.get(), &metrics);
    item.itemHeight = static_cast<UINT>(metrics.tmHeight + 2 * scaled(PADDING));
    return true;
}

bool WrappedList::drawItem(const DRAWITEMSTRUCT& item) const {
    if (list_ == nullptr || item.hwndItem != list_) return false;
    HDC context = item.hDC;
    const RECT& area = item.rcItem;
    if (item.itemID == static_cast<UINT>(-1)) {   // an empty list that has the focus
        if (item.itemState & ODS_FOCUS) DrawFocusRect(context, &area);
        return true;
    }
    wchar_t text[MOST_TEXT];
    // The item is this list's even when its text cannot be read, so it counts as handled and
    // nothing is painted.
    if (lineText(list_, static_cast<int>(item.itemID), text) < 0) return true;
    const LineLook look = unpack(static_cast<LPARAM>(item.itemData));
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const LineColours colours = lineColours(look, selected);

    HBRUSH background = CreateSolidBrush(colours.background);
    FillRect(context, &area, background);
    DeleteObject(background);
    if (look.kind == LineKind::Own && !selected) {
        RECT marker{area.left + 1, area.top + 1, area.left + 1 + scaled(MARKER_WIDTH), area.bottom - 1};
        HBRUSH brush = CreateSolidBrush(colours.marker);
        FillRect(context, &marker, brush);
        DeleteObject(brush);
    }
    SetBkMode(context, TRANSPARENT);
    // The list's font goes in first, for textArea's time column and for the time itself; the
    // line's own font follows once both are done.
    HGDIOBJ fontBefore = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));

    const RECT textRect = textArea(area, context);
    // A line without a time leaves its column blank and its text starts where the others do.
    if (withTimes_ && look.secondOfDay >= 0) {
        wchar_t time[9];
        formatTime(look.secondOfDay, time);
        RECT timeRect{area.left + scaled(MARGIN) + scaled(MARKER_WIDTH), textRect.top, textRect.left, textRect.bottom};
        SetTextColor(context, colours.time);
        DrawTextW(context, time, -1, &timeRect, DT_SINGLELINE | DT_NOPREFIX);
    }

    SelectObject(context, fontFor(look));
    RECT drawn = textRect;
    SetTextColor(context, colours.text);
    // The nickname in its colour: the same layout drawn twice, each time clipped to
    // its part, so that no pixel is drawn over. A nickname wider than the line keeps
    // the text's colour.
    SIZE nickname{};
    // The width is taken in the line's own font, already selected, so a bold nickname gets a clip
    // of its bold width.
    if (colours.nickname != colours.text && look.nicknameUnits > 0 &&
        GetTextExtentPoint32W(context, text, look.nicknameUnits, &nickname) &&
        nickname.cx <= textRect.right - textRect.left) {
        RECT nicknameRect{textRect.left, textRect.top, textRect.left + nickname.cx, textRect.top + nickname.cy};
        int saved = SaveDC(context);
        ExcludeClipRect(context, nicknameRect.left, nicknameRect.top, nicknameRect.right, nicknameRect.bottom);
        DrawTextW(context, text, -1, &drawn, TEXT_FORMAT);
        RestoreDC(context, saved);
        saved = SaveDC(context);
        IntersectClipRect(context, nicknameRect.left, nicknameRect.top, nicknameRect.right, nicknameRect.bottom);
        SetTextColor(context, colours.nickname);
        drawn = textRect;
        DrawTextW(context, text, -1, &drawn, TEXT_FORMAT);
        // Restoring drops the clip and also the nickname's colour, which was set after the save.
        RestoreDC(context, saved);
    } else {
        DrawTextW(context, text, -1, &drawn, TEXT_FORMAT);
    }
    SelectObject(context, fontBefore);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(context, &area);
    return true;
}

bool WrappedList::newestInView() const {
    const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count <= 0) return true;
    // With the newest line at the top there is nothing further to scroll to, so it counts as in
    // view even when it is taller than the list.
    if (SendMessageW(list_, LB_GETTOPINDEX, 0, 0) >= count - 1) return true;
    RECT client{};
    RECT newest{};
    GetClientRect(list_, &client);
    SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&newest));
    return newest.bottom <= client.bottom;
}

void WrappedList::showNewest() const {
    const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    if (count <= 0) return;
    RECT client{};
    GetClientRect(list_, &client);
    // The first line from which every line to the newest fits; the newest alone
    // when even it does not.
    int top = count - 1;
    int height = static_cast<int>(SendMessageW(list_, LB_GETITEMHEIGHT, static_cast<WPARAM>(top), 0));
    // With 100 pixels of room and heights 20, 50, 30, 40 from the oldest, the sum runs 40, 70,
    // 120; the third breaks the loop and the line of 30 becomes the top.
    while (top > 0) {
        height += static_cast<int>(SendMessageW(list_, LB_GETITEMHEIGHT, static_cast<WPARAM>(top - 1), 0));
        if (height > client.bottom - client.top) break;
        --top;
    }
    SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

LineLook WrappedList::lookOf(int index) const {
    return unpack(SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void WrappedList::markMention(int index) {
    LineLook look = lookOf(index);
    look.mention = true;
    // Setting the data repaints nothing, hence the invalidation below. The height stays valid,
    // since a mention does not affect the font.
    SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(index), pack(look));
    RECT area{};
    if (SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&area)) != LB_ERR)
        InvalidateRect(list_, &area, TRUE);
}

bool WrappedList::copySelectedLines() const {
    // A list of several selected lines gives them all; one of a single line, that line.
    const LRESULT count = SendMessageW(list_, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows;
    // LB_GETSELCOUNT answers LB_ERR on a single-selection list, which is how the two styles are
    // told apart.
    if (count == LB_ERR) {
        const LRESULT selected = SendMessageW(list_, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) rows.push_back(static_cast<int>(selected));
    } else if (count > 0) {
        rows.resize(static_cast<std::size_t>(count));
        const LRESULT got = SendMessageW(list_, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                         reinterpret_cast<LPARAM>(rows.data()));
        rows.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    }
    std::wstring joined;
    for (int row : rows) {
        wchar_t text[MOST_TEXT];
        const int length = lineText(list_, row, text);
        if (length < 0) continue;
        if (!joined.empty()) joined += L"\r\n";
        joined.append(text, static_cast<std::size_t>(length));
    }
    // Checked before EmptyClipboard, so a copy with nothing selected leaves the clipboard's
    // contents as they were.
    if (rows.empty() || !OpenClipboard(list_)) return false;
    EmptyClipboard();
    bool copied = false;
    // CF_UNICODETEXT ends at a terminator, so one is counted in: "ab" and "cd" joined are 6 units
    // and take 14 bytes.
    const SIZE_T bytes = (joined.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::memcpy(target, joined.c_str(), bytes);
            GlobalUnlock(memory);
            copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!copied) GlobalFree(memory);   // the clipboard owns it only once it took it
    }
    CloseClipboard();
    return copied;
}
