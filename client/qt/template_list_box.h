// The list boxes of the dialog templates: unsorted lines, only ever appended at
// the end, one entry per line.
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
#pragma once

#include <QString>
#include <QTableView>

class QResizeEvent;

class TemplateListBox : public QTableView {
    Q_OBJECT
public:
    // horizontalExtent in pixels; 0: no horizontal scroll bar, long lines wrap.
    TemplateListBox(QWidget* parent, bool selectable, int horizontalExtent);

    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);

    void appendLine(const QString& text);
    int count() const;
    QString line(int row) const;

    // Keep the newest line in view while the view is at its bottom; once the user
    // scrolls up, the view stays where the user put it until they come back down.
    void setFollowsNewestLine(bool follow);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Lines;
    class LineDelegate;

    // The width that wrapped lines are laid out for: the narrowest the column gets,
    // once the vertical scroll bar has taken its place.
    int wrapWidth() const;
    void fitColumn();
    void fitRowHeight(int row);

    Lines* lines_;
    LineDelegate* delegate_;
    int horizontalExtent_ = 0;
    bool followNewest_ = false;
    bool atBottom_ = true;   // the view was at its bottom when the user last scrolled
};
