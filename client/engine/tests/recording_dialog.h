// A DialogPort that records every call and the thread it came on, for tests of
// the engine and of the bridge that carries calls over to a dialog's thread. Safe
// to call from a worker thread while the test thread reads.
#pragma once

#include "dialog_port.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingDialog : public DialogPort {
public:
    enum class Kind { AppendLine, ReplaceLine, SetText, Show, SetTitle };
    struct Call {
        Kind kind;
        int control;   // 0 for SetTitle
        std::string text;
        std::thread::id thread;   // the thread the call came on
        int row = -1;             // ReplaceLine: the line replaced
    };

    void appendLine(int list, const char* utf8Text) override;
    void replaceLine(int list, int row, const char* utf8Text) override;
    void setControlText(int control, const char* utf8Text) override;
    void showControl(int control) override;
    void setTitle(const char* utf8Text) override;
    // Recorded as an AppendLine to CHAT_LIST, with its parts kept beside it.
    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;

    // The events, recorded as text: "started 1: amber, birch", "left 2 cedar, 2 remain",
    // "line 0 amber: hi", "own 1 birch: mine", "closed alone" or "closed server gone".
    void chatStarted(const ChatRoster& roster) override;
    void participantLeft(int index, const char* utf8Nickname, int remaining) override;
    void chatLine(const ChatLineEvent& line) override;
    void chatClosed(ChatEnd why) override;

    std::vector<Call> calls() const;
    std::vector<std::string> events() const;
    std::vector<std::string> lineTimes() const;         // of every chatLine, in order
    std::vector<ChatLineParts> chatLineParts() const;   // of every appendChatLine, in order
    std::vector<std::string> lines(int list) const;     // what one list shows now, in order
    int lineCalls(int list) const;                      // the appends and replacements it got
    std::vector<std::string> titles() const;
    std::vector<std::string> texts(int control) const;   // every text set on a control
    bool shown(int control) const;

private:
    void record(Kind kind, int control, const char* text, int row = -1);
    void recordEvent(std::string event);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<ChatLineParts> parts_;
    std::vector<std::string> events_;
    std::vector<std::string> lineTimes_;
};

// Joins lines for failure messages: "[a | b | c]".
std::string describe(const std::vector<std::string>& lines);
