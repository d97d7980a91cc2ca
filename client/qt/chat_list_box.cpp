/*
 * Keeps the unseen count and the sign in step through two hooks: lineAppended adds to the count
 * and shows the sign, newestLineReached clears the one and hides the other. The sign floats over
 * the viewport outside any layout, so it is placed again when its text or the list's size changes.
 * Copying by key and by menu shares one path.
 */
#include "chat_list_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

ChatListBox::ChatListBox(QWidget* parent) : TemplateListBox(parent, true, 0), sign_(new QPushButton(this)) {
    setFollowsNewestLine(true);
    setSelectionMode(ExtendedSelection);
    // Not in the Tab order of the template: the mouse clicks it, and Ctrl+End in
    // the message input (or the scroll bar) takes the keyboard user down.
    sign_->setFocusPolicy(Qt::NoFocus);
    sign_->setToolTip(QStringLiteral("Ctrl+End"));
    sign_->setCursor(Qt::PointingHandCursor);
    sign_->setBackgroundRole(QPalette::Highlight);
    sign_->setForegroundRole(QPalette::HighlightedText);
    sign_->setAutoFillBackground(true);
    sign_->setFlat(true);
    sign_->hide();
    // The click only asks for the scroll; the count and the sign are reset in newestLineReached.
    connect(sign_, &QPushButton::clicked, this, &ChatListBox::scrollToNewestLine);
}

void ChatListBox::lineAppended(bool newestWasInView) {
    unseen::lineAdded(unseen_, newestWasInView);
    if (unseen::signShown(unseen_)) {
        showSign();
    }
}

void ChatListBox::newestLineReached() {
    unseen::newestShown(unseen_);
    sign_->hide();
}

void ChatListBox::showSign() {
    char text[64];
    unseen::signText(unseen_, text, sizeof text);
    sign_->setText(QString::fromUtf8(text) + QStringLiteral(" \u2193"));
    placeSign();
    sign_->show();
    sign_->raise();
}

void ChatListBox::placeSign() {
    // In the list's coordinates, as the sign is a child of the list, not of the viewport.
    const QRect area = viewport()->geometry();
    const QSize size = sign_->sizeHint();
    const int width = std::min(size.width(), area.width());
    // Centred: in an area 300 wide starting at 1, a sign 180 wide gets left 1 + 60 = 61.
    sign_->setGeometry(area.left() + (area.width() - width) / 2, area.bottom() - size.height() - 2, width,
                       size.height());
}

void ChatListBox::resizeEvent(QResizeEvent* event) {
    TemplateListBox::resizeEvent(event);
    placeSign();
}

QString ChatListBox::selectedText() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model promises no row order: rows picked as 5, 2 are copied as 2, 5.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) lines << line(row.row());
    return lines.join(QLatin1Char('\n'));
}

void ChatListBox::copySelectedLines() const {
    const QString text = selectedText();
    // An empty result leaves the clipboard's earlier content alone.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void ChatListBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelectedLines();
        // Qt's item views copy just the current item on this key, so the event stops here.
        return;
    }
    TemplateListBox::keyPressEvent(event);
}

void ChatListBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), this, &ChatListBox::copySelectedLines);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    menu.addAction(QStringLiteral("Выделить всё"), this, &ChatListBox::selectAll);
    menu.exec(event->globalPos());
}
