// The list boxes of the dialog templates: unsorted lines, appended at the end (a
// line's text may be rewritten in its place), one entry per line.
//
// A chat may run for hours, so appending must cost the same at the 100 000th line
// as at the first. A QListView lays every entry out again on each insertion, even
// with uniform item sizes; this is a one-column table instead, whose row heights
// are kept by its vertical header and computed once per line, when it arrives.
//
// With a horizontal extent every line is as wide as the extent and the list
// scrolls sideways over exactly that width. Without one there is no sideways
// scrolling, so a line longer than the list wraps onto as many rows of text as it
// needs (within words where a word alone is too long) and is readable in full.
//
// A chat list's lines may carry what they are (ChatLineLook): the time is drawn
// dimly in a column of its own beside the text, the sender's nickname in its
// colour, the user's own lines in bold and the program's notices dim and italic.
// The entry's text stays exactly the line's text: a copy (Ctrl+C) copies that.
#pragma once

#include "dialog_port.h"

#include <QString>
#include <QTableView>
#include <QTextLayout>

class QResizeEvent;

// How a chat-list line looks, besides its text.
struct ChatLineLook {
    ChatLineRole role = ChatLineRole::Notice;
    int participant = -1;     // whose nickname colour
    int nicknameLength = 0;   // UTF-16 units of the text that are the nickname
    QString time;             // "HH:MM:SS"; empty: no time column
};

class TemplateListBox : public QTableView {
    Q_OBJECT
public:
    // The item data roles beyond the display text (the line's text itself).
    enum LineDataRole {
        TimeRole = Qt::UserRole + 1,   // QString "HH:MM:SS", or empty
        ChatRoleRole,                  // int: ChatLineRole, or -1 for a plain line
        ParticipantRole,               // int: the nickname's owner, or -1
        MentionRole,                   // bool: the line names the user's own nickname
    };

    // horizontalExtent in pixels; 0: no horizontal scroll bar, long lines wrap.
    TemplateListBox(QWidget* parent, bool selectable, int horizontalExtent);

    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);

    void appendLine(const QString& text);
    void appendChatLine(const QString& text, const ChatLineLook& look);
    // A new text for line `row`, which keeps its look; a row not there is left alone.
    void replaceLine(int row, const QString& text);
    int count() const;
    QString line(int row) const;

    // Sets line `row` apart, on a tint of the selection colour: it names the user.
    void markMention(int row);
    bool isMention(int row) const;

    // The looks of a line's text: the nickname's colour, bold, italic, dim. Empty
    // for a plain line.
    QList<QTextLayout::FormatRange> lineFormats(int row) const;
    // The colour of times and notices: the text colour, halfway to the background.
    QColor dimColour() const;

    // Hovering a line shows it whole in a tooltip (for lists whose lines may be wider
    // than the list).
    void setLineToolTips(bool on);

    // Keep the newest line in view while the view is at its bottom; once the user
    // scrolls up, the view stays where the user put it until they come back down.
    void setFollowsNewestLine(bool follow);

    void scrollToNewestLine();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A line was appended; `newestWasInView`: the view was at its bottom before.
    virtual void lineAppended(bool newestWasInView) { (void)newestWasInView; }
    // The view came to its bottom (scrolled there by the user or the program).
    virtual void newestLineReached() {}

private:
    class Lines;
    class LineDelegate;

    // The width that wrapped lines are laid out for: the narrowest the column gets,
    // once the vertical scroll bar has taken its place.
    int wrapWidth() const;
    void fitColumn();
    void fitRowHeight(int row);
    // Appends a line; look nullptr: a plain line.
    void addLine(const QString& text, const ChatLineLook* look);

    Lines* lines_;
    LineDelegate* delegate_;
    int horizontalExtent_ = 0;
    bool followNewest_ = false;
    bool atBottom_ = true;   // the view was at its bottom when the user last scrolled
};
