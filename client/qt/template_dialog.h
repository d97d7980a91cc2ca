// A dialog built from a template: controls placed in dialog units, each known by
// its number (also its object name), fixed size, centred, with only a close box.
//
// It is the DialogPort of its own controls: what the engine writes into it lands
// in the numbered list boxes, edit boxes, buttons and labels. Calls must come on
// the dialog's thread (DialogBridge carries them over from others).
#pragma once

#include "dialog_port.h"
#include "dialog_units.h"
#include "template_list_box.h"

#include <QDialog>
#include <QHash>
#include <QString>

// A control of number -1 in a template: never addressed.
inline constexpr int NO_CONTROL_NUMBER = -1;

class TemplateDialog : public QDialog, public DialogPort {
    Q_OBJECT
public:
    // widthUnits, heightUnits: the template's size in dialog units.
    TemplateDialog(const QString& caption, int widthUnits, int heightUnits);

    // The control of `number`, or nullptr.
    QWidget* control(int number) const { return controls_.value(number, nullptr); }
    template <typename Widget>
    Widget* control(int number) const {
        return qobject_cast<Widget*>(control(number));
    }

    const DialogUnits& units() const { return units_; }

    // DialogPort, on the dialog's thread.
    void appendLine(int list, const char* utf8Text) override;
    void replaceLine(int list, int row, const char* utf8Text) override;
    void setControlText(int control, const char* utf8Text) override;
    void showControl(int control) override;
    void setTitle(const char* utf8Text) override;
    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;

protected:
    // Places `widget` at the template position and registers it under `number`.
    // Controls are to be added in the template's order: that is the Tab order.
    template <typename Widget>
    Widget* addControl(int number, Widget* widget, int x, int y, int width, int height) {
        place(number, widget, x, y, width, height);
        return widget;
    }

    void showEvent(QShowEvent* event) override;

private:
    void place(int number, QWidget* widget, int x, int y, int width, int height);

    DialogUnits units_;
    QHash<int, QWidget*> controls_;
};

// Puts `button` in a state where Enter in another control never presses it: no
// default button. Enter on the button itself, while it has the focus, presses it,
// as Space does.
void makeNonDefault(class QPushButton* button);
