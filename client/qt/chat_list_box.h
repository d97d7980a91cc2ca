// The chat dialog's list: a template list box that follows its newest line, and,
// while the user has scrolled up to read, a sign over its bottom edge that counts
// the lines that came below. Clicking the sign brings the list down to them.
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

protected:
    void lineAppended(bool newestWasInView) override;
    void newestLineReached() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSign();
    void placeSign();

    UnseenLines unseen_;
    QPushButton* sign_;
};
