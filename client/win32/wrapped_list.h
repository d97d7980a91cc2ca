// A list box of the templates that wraps its long lines instead of cutting them at
// its right edge: the template's LISTBOX, owner-drawn with items of variable height
// (LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS), each as tall as its wrapped text.
//
// The list keeps each line's text (LB_GETTEXT gives it, and a copy copies it) and,
// in the item's data, how it looks: who it is from, the nickname's colour, the time
// it came, which is drawn dimly beside the text and is not part of it.
#pragma once

#include <windows.h>

// Who a line comes from, for how it is drawn.
enum class LineKind : unsigned char {
    Plain,         // a line of the program's (the login's lists)
    Own,           // the user's own text: bold, set apart with a marker and a tint
    Participant,   // another participant's text
    Notice,        // departures, errors, the end: dim and italic
};

struct LineLook {
    LineKind kind = LineKind::Plain;
    int participant = -1;    // whose nickname colour (Own, Participant); -1 for none
    int nicknameUnits = 0;   // UTF-16 units at the start of the text that are the nickname
    int secondOfDay = -1;    // when the line came, 0 to 86399; -1 for no time
    bool mention = false;    // the line names the user's own nickname: set apart
};

class WrappedList {
public:
    // On the dialog's thread, once its list exists. `withTimes`: a column for the
    // lines' times at the left.
    void attach(HWND list, bool withTimes);
    // Frees what attach made; the list itself is the dialog's.
    void release();

    HWND handle() const { return list_; }

    // Appends a line at the end, as tall as its text wrapped to the list's width.
    void addLine(const wchar_t* text, const LineLook& look);
    // A new text for line `index`, which keeps its look; false when there is no such line.
    bool replaceLine(int index, const wchar_t* text);
    // Every line measured again, after the list's width changed.
    void remeasure();

    // For the owner's WM_MEASUREITEM and WM_DRAWITEM; false when the item is not this list's.
    bool measureItem(MEASUREITEMSTRUCT& item) const;
    bool drawItem(const DRAWITEMSTRUCT& item) const;

    // Whether the newest line is wholly in view (an empty list counts as showing it).
    bool newestInView() const;
    // Scrolls so that the newest line is at the bottom.
    void showNewest() const;

    // How line `index` looks.
    LineLook lookOf(int index) const;

    // Sets line `index` apart: it names the user.
    void markMention(int index);

    // Puts the selected lines' texts, as the list holds them (without their times),
    // one a line in the list's order, on the clipboard; false when no line is
    // selected or the clipboard cannot be had.
    bool copySelectedLines() const;

private:
    int heightOf(HDC context, const wchar_t* text, const LineLook& look) const;
    HFONT fontFor(const LineLook& look) const;
    int timeColumnWidth(HDC context) const;
    RECT textArea(const RECT& item, HDC context) const;
    int scaled(int pixels) const;   // pixels at 96 dots per inch, at the screen's

    HWND list_ = nullptr;
    HFONT italic_ = nullptr;   // the list's font, italic and bold: ours
    HFONT bold_ = nullptr;
    bool withTimes_ = false;
    int dotsPerInch_ = 96;
};
