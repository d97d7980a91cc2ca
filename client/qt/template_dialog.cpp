#include "template_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TemplateDialog::TemplateDialog(const QString& caption, int widthUnits, int heightUnits)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      units_(DialogUnits::ofFont(font())) {
    setWindowTitle(caption);
    setFixedSize(units_.toPixelsX(widthUnits), units_.toPixelsY(heightUnits));
    setSizeGripEnabled(false);
}

void TemplateDialog::place(int number, QWidget* widget, int x, int y, int width, int height) {
    widget->setParent(this);
    widget->setGeometry(units_.toPixels(x, y, width, height));
    widget->setObjectName(QString::number(number));
    if (number != NO_CONTROL_NUMBER) {
        controls_.insert(number, widget);
    }
}

void TemplateDialog::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TemplateDialog::appendLine(int list, const char* utf8Text) {
    if (auto* box = control<TemplateListBox>(list)) {
        box->appendLine(QString::fromUtf8(utf8Text));
    }
}

void TemplateDialog::setControlText(int number, const char* utf8Text) {
    const QString text = QString::fromUtf8(utf8Text);
    QWidget* widget = control(number);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    }
}

void TemplateDialog::showControl(int number) {
    if (QWidget* widget = control(number)) {
        widget->show();
    }
}

void TemplateDialog::setTitle(const char* utf8Text) { setWindowTitle(QString::fromUtf8(utf8Text)); }

void makeNonDefault(QPushButton* button) {
    button->setAutoDefault(false);
    button->setDefault(false);
}
