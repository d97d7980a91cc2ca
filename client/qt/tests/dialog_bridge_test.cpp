/*
 * Checks that changes a worker thread makes through a DialogBridge reach the dialog's port in
 * order and on the dialog's thread, and that they are dropped once the dialog has ended. A plain
 * QObject stands for the dialog and a RecordingDialog keeps the calls for comparison. In the first
 * two tests the main thread processes events until the worker sets an atomic flag, and joins it
 * only then. The last test joins at once, because after shutDown() no caller may depend on an
 * event loop.
 */
#include "dialog_bridge.h"
#include "dialog_test_support.h"
#include "recording_dialog.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = RecordingDialog::Kind;

// Makes `count` + 3 calls, one of each kind the port records here after the numbered lines, whose
// texts show their order.
void makeChanges(DialogPort& port, int count) {
    for (int i = 0; i < count; ++i) {
        port.appendLine(LOGIN_INFO_LIST, std::to_string(i).c_str());
    }
    port.setControlText(LOGIN_FINAL_BUTTON, "Начать чат");
    port.showControl(LOGIN_FINAL_BUTTON);
    port.setTitle("Чат");
}

// The bridge takes the dialog (whose thread the calls go to, and whose end stops
// them) and the port the calls reach apart; here the port records them.
TEST(DialogBridge, CarriesChangesOverInOrderAndWaitsForEach) {
    DialogBridge bridge;
    QObject dialog;
    RecordingDialog port;
    bridge.attach(&dialog, &port);
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        makeChanges(bridge, 50);
        finished = true;
    });
    // Each call waits for this thread to carry it out, so a join before the events are processed
    // would never return.
    EXPECT_TRUE(processEventsUntil([&] { return finished.load(); })) << "changes carried out: " << port.calls().size();
    worker.join();
    const std::vector<RecordingDialog::Call> calls = port.calls();
    // 50 numbered lines, then the button's text, its showing and the title.
    ASSERT_EQ(calls.size(), 53u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(calls[i].kind, Kind::AppendLine);
        EXPECT_EQ(calls[i].text, std::to_string(i));
    }
    EXPECT_EQ(calls[50].kind, Kind::SetText);
    EXPECT_EQ(calls[50].text, "Начать чат");
    EXPECT_EQ(calls[51].kind, Kind::Show);
    EXPECT_EQ(calls[51].control, LOGIN_FINAL_BUTTON);
    EXPECT_EQ(calls[52].kind, Kind::SetTitle);
    EXPECT_EQ(calls[52].text, "Чат");
    for (const RecordingDialog::Call& call : calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << "\"" << call.text << "\" came on the worker's thread";
    }
}

TEST(DialogBridge, DropsChangesOnceTheDialogHasEndedOrGone) {
    DialogBridge bridge;
    QObject kept;
    RecordingDialog keptPort;
    bridge.attach(&kept, &keptPort);
    bridge.detach();
    RecordingDialog gonePort;
    {
        auto* gone = new QObject;
        bridge.attach(gone, &gonePort);
        // Deleted without a detach(): the bridge has to notice the end of the object by itself.
        delete gone;
    }
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        makeChanges(bridge, 3);
        finished = true;
    });
    EXPECT_TRUE(processEventsUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(keptPort.calls().empty());
    EXPECT_TRUE(gonePort.calls().empty());
}

TEST(DialogBridge, AfterShutDownCallersReturnWithoutAnEventLoop) {
    DialogBridge bridge;
    QObject dialog;
    RecordingDialog port;
    bridge.attach(&dialog, &port);
    bridge.shutDown();
    // No events are processed here: a queued change would block the worker.
    std::thread worker([&] { makeChanges(bridge, 3); });
    worker.join();
    EXPECT_TRUE(port.calls().empty());
}

}   // namespace
