/*
 * Builds a window-modal box on the stack and runs it in its own event loop until it closes.
 */
#include "message_box.h"

#include <QMessageBox>

void showMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::WindowModal);
    if (flags & MB_TOPMOST) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
}
