/*
 * Checks that changes made on a worker thread through a DialogBridge reach the attached dialog in
 * order and on the dialog's own thread, and that they are dropped after a detach, the dialog's
 * deletion or a shutdown. makeChanges plays the worker's part and RecordingDialog turns each call
 * into a line to compare. The dialog lives on the test's thread, so the first two tests wait for
 * the worker's flag before they join it.
 */
#include "dialog_bridge.h"
#include "dialog_test_support.h"

#include <QApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what reaches the dialog, and on which thread.
class RecordingDialog : public QObject, public DialogPort {
public:
    void appendLine(int list, const char* text) override { record("line", list, text); }
    void setControlText(int control, const char* text) override { record("text", control, text); }
    void showControl(int control) override { record("show", control, ""); }
    void setTitle(const char* text) override { record("title", 0, text); }

    std::vector<std::string> changes;
    bool allOnOwnThread = true;

private:
    void record(const char* what, int number, const char* text) {
        // One call on a wrong thread leaves the flag false for good.
        allOnOwnThread = allOnOwnThread && QThread::currentThread() == thread();
        changes.push_back(std::string(what) + " " + std::to_string(number) + " " + text);
    }
};

void makeChanges(DialogPort& port, int count) {
    for (int i = 0; i < count; ++i) {
        // The string dies when the call returns, so the port must have used or copied it by then.
        port.appendLine(1008, std::to_string(i).c_str());
    }
    port.setControlText(1011, "Начать чат");
    port.showControl(1011);
    port.setTitle("Чат");
}

TEST(DialogBridge, CarriesChangesOverInOrderAndWaitsForEach) {
    DialogBridge bridge;
    RecordingDialog dialog;
    bridge.attach(&dialog, &dialog);
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        makeChanges(bridge, 50);
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); })) << "changes carried out: " << dialog.changes.size();
    worker.join();
    // 50 lines plus three other changes; a shorter record must stop here, before the indexing
    // below.
    ASSERT_EQ(dialog.changes.size(), 53u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(dialog.changes[i], "line 1008 " + std::to_string(i));
    }
    EXPECT_EQ(dialog.changes[50], "text 1011 Начать чат");
    EXPECT_EQ(dialog.changes[51], "show 1011 ");
    EXPECT_EQ(dialog.changes[52], "title 0 Чат");
    EXPECT_TRUE(dialog.allOnOwnThread);
}

TEST(DialogBridge, DropsChangesOnceTheDialogHasEndedOrGone) {
    DialogBridge bridge;
    RecordingDialog kept;
    bridge.attach(&kept, &kept);
    bridge.detach();
    {
        auto* gone = new RecordingDialog;
        bridge.attach(gone, gone);
        // Deleted without a detach: the bridge has to notice by itself.
        delete gone;
    }
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        makeChanges(bridge, 3);
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(kept.changes.empty());
}

TEST(DialogBridge, AfterShutDownCallersReturnWithoutAnEventLoop) {
    DialogBridge bridge;
    RecordingDialog dialog;
    bridge.attach(&dialog, &dialog);
    bridge.shutDown();
    // No events are processed here: a queued change would block the worker.
    std::thread worker([&] { makeChanges(bridge, 3); });
    worker.join();
    EXPECT_TRUE(dialog.changes.empty());
}

}  // namespace
