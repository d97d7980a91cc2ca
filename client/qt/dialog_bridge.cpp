#include "dialog_bridge.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <string>

namespace {

// Lets the worker wait until its change has been carried out.
struct Completion {
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;

    void finish() {
        std::lock_guard guard(lock);
        done = true;
        doneChanged.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock);
        doneChanged.wait(guard, [this] { return done; });
    }
};

}   // namespace

void DialogBridge::attach(QObject* dialog, DialogPort* port) {
    dialog_ = dialog;
    port_ = port;
}

void DialogBridge::detach() {
    dialog_ = nullptr;
    port_ = nullptr;
}

void DialogBridge::shutDown() {
    std::lock_guard guard(queueLock_);
    shutDown_ = true;
    detach();
}

void DialogBridge::carryOut(const Change& change) {
    if (dialog_ && port_) {
        change(*port_);
    }
}

void DialogBridge::deliver(Change change) {
    if (QThread::currentThread() == thread()) {
        carryOut(change);
        return;
    }
    auto completion = std::make_shared<Completion>();
    {
        std::lock_guard guard(queueLock_);
        if (shutDown_) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, change = std::move(change), completion] {
            {
                // Taking the lock orders this after everything the worker did
                // before queueing the change (the toolkit's own queue locks
                // are invisible to thread checkers).
                std::lock_guard ordering(queueLock_);
            }
            carryOut(change);
            completion->finish();
            },
            Qt::QueuedConnection);
    }
    // If the program ends before the change is carried out, this thread simply
    // stays here until the process is gone.
    completion->wait();
}

void DialogBridge::appendLine(int list, const char* utf8Text) {
    deliver([list, text = std::string(utf8Text)](DialogPort& port) { port.appendLine(list, text.c_str()); });
}

void DialogBridge::replaceLine(int list, int row, const char* utf8Text) {
    deliver([list, row, text = std::string(utf8Text)](DialogPort& port) { port.replaceLine(list, row, text.c_str()); });
}

void DialogBridge::setControlText(int control, const char* utf8Text) {
    deliver([control, text = std::string(utf8Text)](DialogPort& port) { port.setControlText(control, text.c_str()); });
}

void DialogBridge::showControl(int control) {
    deliver([control](DialogPort& port) { port.showControl(control); });
}

void DialogBridge::setTitle(const char* utf8Text) {
    deliver([text = std::string(utf8Text)](DialogPort& port) { port.setTitle(text.c_str()); });
}
