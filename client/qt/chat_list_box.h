// The chat dialog's list: a template list box that follows its newest line, and,
// while the user has scrolled up to read, a sign over its bottom edge that counts
// the lines that came below. Clicking the sign brings the list down to them.
//
// Several lines may be selected (Shift, Ctrl, the mouse) and copied together, with
// Ctrl+C or the context menu: one line of text each, as the list holds it.
#pragma once

#include "template_list_box.h"
#include "unseen_lines.h"

class QPushButton;

class ChatListBox : public TemplateListBox {
    Q_OBJECT
public:
    explicit ChatListBox(QWidget* parent = nullptr);

    // The sign, for tests: hidden while nothing unseen waits below.
    QPushButton* unseenSign() const { return sign_; }
    int unseenCount() const { return unseen_.count; }

    // The selected lines as they are copied, in the list's order.
    QString selectedText() const;
    // Puts selectedText on the clipboard; nothing when no line is selected.
    void copySelectedLines() const;

protected:
    void lineAppended(bool newestWasInView) override;
    void newestLineReached() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showSign();
    void placeSign();

    UnseenLines unseen_;
    QPushButton* sign_;
};
