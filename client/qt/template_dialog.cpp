#include "template_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstring>

TemplateDialog::TemplateDialog(const QString& caption, int widthUnits, int heightUnits)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      units_(DialogUnits::ofFont(font())) {
    setWindowTitle(caption);
    setFixedSize(units_.toPixelsX(widthUnits), units_.toPixelsY(heightUnits));
    setSizeGripEnabled(false);
}

// The dialog becomes the widget's parent and owner. With base units of 8 by 16, a control at 114,
// 16 sized 100 by 14 lands at pixel 228, 32 with 200 by 28 pixels.
void TemplateDialog::place(int number, QWidget* widget, int x, int y, int width, int height) {
    widget->setParent(this);
    widget->setGeometry(units_.toPixels(x, y, width, height));
    widget->setObjectName(QString::number(number));
    // Several controls may carry NO_CONTROL_NUMBER; in the table each would replace the one
    // before. For the same reason real numbers must be unique within a dialog.
    if (number != NO_CONTROL_NUMBER) {
        controls_.insert(number, widget);
    }
}

void TemplateDialog::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        // The frame with the title bar is centred, within the part of the screen that panels leave
        // free. This happens at each show, so an earlier position is not kept.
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

void TemplateDialog::replaceLine(int list, int row, const char* utf8Text) {
    if (auto* box = control<TemplateListBox>(list)) {
        box->replaceLine(row, QString::fromUtf8(utf8Text));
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

void TemplateDialog::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    auto* box = control<TemplateListBox>(CHAT_LIST);
    if (box == nullptr) {
        return;
    }
    ChatLineLook look;
    look.role = parts.role;
    look.participant = parts.participant;
    // parts.nicknameLength counts UTF-8 bytes, while the look needs QString units: for "Аня:
    // привет" a length of 6 bytes becomes 3. The minimum keeps a length beyond the text from
    // reading past its end.
    look.nicknameLength = static_cast<int>(
        QString::fromUtf8(utf8Text, static_cast<qsizetype>(std::min(parts.nicknameLength, std::strlen(utf8Text))))
            .size());
    // strnlen stops at the end of the array, so a time that fills it without a terminating zero is
    // read correctly too.
    look.time = QString::fromLatin1(parts.time, static_cast<qsizetype>(strnlen(parts.time, sizeof parts.time)));
    box->appendChatLine(QString::fromUtf8(utf8Text), look);
}

namespace {

// Enter and the keypad's Enter on a focused button press it, as on both desktops; the
// button stays no auto-default one, so that Enter in an edit box presses nothing.
class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        // Key presses reach a button only while it has the focus.
        if (button == nullptr || (key != Qt::Key_Return && key != Qt::Key_Enter) || !button->isEnabled()) {
            return false;
        }
        // Returning true ends the key press here, so the dialog does not get to handle the same
        // Enter.
        button->click();
        return true;
    }
};

}   // namespace

void makeNonDefault(QPushButton* button) {
    // Push buttons in a QDialog are auto-default from the start, and Enter in an edit box would
    // press one of them. The filter installed below is the button's child and goes with it.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new EnterPressesFocusedButton(button));
}
