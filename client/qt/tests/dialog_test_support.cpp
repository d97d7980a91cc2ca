/*
 * Runs its helpers inside the nested event loops that modal dialogs start: timers armed before the
 * blocking call fire in those loops and read, click or close what is open. The waiting helpers
 * process events until a condition holds or DEADLINE passes.
 */
#include "dialog_test_support.h"

#include "wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

// The watcher polls every 5 ms because `action` does not return while a modal box is open.
// `answer` must be one of the box's buttons, since button() gives null for others.
SeenMessageBox runClosingMessageBox(const std::function<void()>& action, QMessageBox::StandardButton answer) {
    SeenMessageBox seen;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || seen.shown) {
            return;
        }
        seen.shown = true;
        seen.text = box->text();
        seen.caption = box->windowTitle();
        seen.staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.modalToOwner = box->windowModality() == Qt::WindowModal;
        seen.buttonCount = static_cast<int>(box->buttons().size());
        seen.hasIcon = box->icon() != QMessageBox::NoIcon;
        seen.owner = box->parentWidget();
        box->button(answer)->click();
    });
    watcher.start();
    action();
    watcher.stop();
    return seen;
}

int execWhile(QDialog& dialog, const std::function<void()>& whileRunning) {
    bool ran = false;
    // Queued before exec(), so it fires once the dialog's own loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        (void)QTest::qWaitForWindowExposed(&dialog);
        whileRunning();
        ran = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    bool forced = false;
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        forced = true;
        dialog.done(-1);
    });
    // The guard needs a running event loop to fire, so it cannot interrupt a `whileRunning` that
    // blocks without processing events.
    guard.start(DEADLINE);
    const int result = dialog.exec();
    guard.stop();
    // A dialog that ended before `whileRunning` returned also gives -1.
    return forced || !ran ? -1 : result;
}

bool processEventsUntil(const std::function<bool()>& condition) {
    return waitUntil(condition, DEADLINE, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    });
}

bool waitForEventLoopPass() {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || write(ends[1], "x", 1) != 1) {
        return false;
    }
    bool posted = false;
    QTimer::singleShot(0, [&] { posted = true; });
    bool fired = false;
    {
        QSocketNotifier probe(ends[0], QSocketNotifier::Read);
        QObject::connect(&probe, &QSocketNotifier::activated, [&] {
            fired = true;
            // The byte is never read, so the socket stays readable and the notifier would fire
            // again on every pass.
            probe.setEnabled(false);
        });
        processEventsUntil([&] { return posted && fired; });
    }
    close(ends[0]);
    close(ends[1]);
    return posted && fired;
}

void typeText(const QString& text) {
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return;
        }
        // Printable ASCII has key codes; other characters, such as U+0430, travel only as the
        // event's text.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(focus, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}
