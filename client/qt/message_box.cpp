#include "message_box.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

void showMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxStacking stacking) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    // Some styles put an icon on the OK button as well; the box shows none at all.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setIcon(QIcon());
    }
    if (stacking == BoxStacking::StaysOnTop) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
}
