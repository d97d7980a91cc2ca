// Helpers for driving modal dialogs and message boxes from a test.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>

// The program's texts are UTF-8 literals; widgets hold QStrings.
inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// What a message box showed, as a test sees it.
struct SeenMessageBox {
    bool shown = false;
    QString text;
    QString caption;
    bool staysOnTop = false;
    bool modalToOwner = false;
    int buttonCount = 0;
    bool hasIcon = false;
    QWidget* owner = nullptr;
};

// Runs `action`; the first message box that opens meanwhile is recorded and
// closed with its `answer` button.
SeenMessageBox runClosingMessageBox(const std::function<void()>& action,
                                    QMessageBox::StandardButton answer = QMessageBox::Ok);

// Runs `dialog` modally; once it is running, `whileRunning` is called from its
// event loop. Returns the dialog's result, or -1 when it did not end within
// DEADLINE (it is then ended by force).
int execWhile(class QDialog& dialog, const std::function<void()>& whileRunning);

// Types `text` into the widget that has the focus, key by key (letters of any
// alphabet included), so that focus moves between keys are followed.
void typeText(const QString& text);

// Processes events until `condition` holds or DEADLINE has passed.
bool processEventsUntil(const std::function<bool()>& condition);

// Processes events until the event loop has handled what was posted so far and
// looked at the sockets once more: the test's own socket notifier, on a socket
// with a byte waiting, fires in that pass together with every notifier of the
// dialog that is on. What must not happen would have happened by then, so a test
// shows an absence without a fixed wait. False after DEADLINE.
bool waitForEventLoopPass();
