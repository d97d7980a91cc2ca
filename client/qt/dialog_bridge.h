// Carries a worker thread's changes to a dialog over to the dialog's thread.
//
// The ConnectionWorker writes into the login dialog from its own thread. Each
// call here is carried out on the thread this bridge lives on, in the order the
// worker makes them, and the worker waits until it is done. Once the dialog has
// ended (detach) the changes are dropped; once the program is ending (shutDown)
// nothing is queued any more, so a worker that wakes up late never touches a
// toolkit that is being torn down.
//
// The bridge must outlive every thread that may call it: the program makes one
// that is never destroyed.
#pragma once

#include "dialog_port.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>

class DialogBridge : public QObject, public DialogPort {
    Q_OBJECT
public:
    DialogBridge() = default;

    // On the bridge's thread: from now on changes go to `port`, which is the
    // dialog `dialog`. Changes arriving once `dialog` is gone are dropped.
    void attach(QObject* dialog, DialogPort* port);
    // On the bridge's thread: drop every change from now on.
    void detach();
    // On the bridge's thread, before the toolkit goes: queue nothing any more;
    // callers from then on return at once.
    void shutDown();

    // DialogPort, from any thread.
    void appendLine(int list, const char* utf8Text) override;
    void replaceLine(int list, int row, const char* utf8Text) override;
    void setControlText(int control, const char* utf8Text) override;
    void showControl(int control) override;
    void setTitle(const char* utf8Text) override;

private:
    using Change = std::function<void(DialogPort&)>;
    void deliver(Change change);
    void carryOut(const Change& change);

    // Only on the bridge's thread.
    QPointer<QObject> dialog_;
    DialogPort* port_ = nullptr;

    // Held while a change is queued, so that shutDown and queueing never overlap.
    std::mutex queueLock_;
    bool shutDown_ = false;
};
