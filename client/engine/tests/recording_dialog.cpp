/*
 * Keeps every dialog call in one log, in the order the calls came, and answers the tests'
 * questions from that log. What a list shows is not stored: it is worked out by replaying the
 * appends and replacements. Chat events go to a second log as text, with line parts and times in
 * vectors of their own. One mutex guards all four, and readers get copies, so a test can look
 * while a worker thread is still calling. The mutex is not recursive, so no function may call
 * another locking one while holding it.
 */
#include "recording_dialog.h"

// The thread id is taken here, so this has to run on the caller's own thread. The text is copied,
// and the caller may reuse its buffer afterwards.
void RecordingDialog::record(Kind kind, int control, const char* text, int row) {
    std::lock_guard lock(mutex_);
    calls_.push_back({kind, control, text, std::this_thread::get_id(), row});
}

void RecordingDialog::appendLine(int list, const char* utf8Text) { record(Kind::AppendLine, list, utf8Text); }
void RecordingDialog::replaceLine(int list, int row, const char* utf8Text) {
    record(Kind::ReplaceLine, list, utf8Text, row);
}
void RecordingDialog::setControlText(int control, const char* utf8Text) { record(Kind::SetText, control, utf8Text); }
void RecordingDialog::showControl(int control) { record(Kind::Show, control, ""); }
void RecordingDialog::setTitle(const char* utf8Text) { record(Kind::SetTitle, 0, utf8Text); }

void RecordingDialog::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    {
        // The inner block releases the lock before record takes it again; without it the thread
        // would block on itself. Storing the parts first means that whoever sees the line also
        // finds its parts.
        std::lock_guard lock(mutex_);
        parts_.push_back(parts);
    }
    record(Kind::AppendLine, CHAT_LIST, utf8Text);
}

void RecordingDialog::recordEvent(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void RecordingDialog::chatStarted(const ChatRoster& roster) {
    std::string event = "started " + std::to_string(roster.ownIndex) + ":";
    for (int index = 0; index < roster.count; ++index)
        event += (index ? ", " : " ") + std::string(roster.nicknames[index]);
    recordEvent(event);
}

void RecordingDialog::participantLeft(int index, const char* utf8Nickname, int remaining) {
    recordEvent("left " + std::to_string(index) + " " + utf8Nickname + ", " + std::to_string(remaining) + " remain");
}

void RecordingDialog::chatLine(const ChatLineEvent& line) {
    {
        // The time is kept apart from the event text, which lets tests compare events with fixed
        // strings.
        std::lock_guard lock(mutex_);
        lineTimes_.push_back(line.time);
    }
    recordEvent((line.own ? "own " : "line ") + std::to_string(line.sender) + " " + line.nickname + ": " + line.text);
}

void RecordingDialog::chatClosed(ChatEnd why) {
    recordEvent(why == ChatEnd::Alone ? "closed alone" : "closed server gone");
}

std::vector<std::string> RecordingDialog::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingDialog::lineTimes() const {
    std::lock_guard lock(mutex_);
    return lineTimes_;
}

std::vector<ChatLineParts> RecordingDialog::chatLineParts() const {
    std::lock_guard lock(mutex_);
    return parts_;
}

std::vector<RecordingDialog::Call> RecordingDialog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

namespace {
std::vector<std::string> select(const std::vector<RecordingDialog::Call>& calls, RecordingDialog::Kind kind,
                                int control) {
    std::vector<std::string> texts;
    for (const auto& call : calls)
        if (call.kind == kind && call.control == control) texts.push_back(call.text);
    return texts;
}
}   // namespace

// Replays the log for one list: appending "a" and "b", then replacing row 0 with "c", gives "c",
// "b". A replacement outside the rows present at that moment changes nothing.
std::vector<std::string> RecordingDialog::lines(int list) const {
    std::vector<std::string> shown;
    for (const auto& call : calls()) {
        if (call.control != list) continue;
        if (call.kind == Kind::AppendLine) shown.push_back(call.text);
        if (call.kind == Kind::ReplaceLine && call.row >= 0 && call.row < static_cast<int>(shown.size()))
            shown[static_cast<std::size_t>(call.row)] = call.text;
    }
    return shown;
}

// Counts rewrites that leave the text as it was, which lines() cannot reveal.
int RecordingDialog::lineCalls(int list) const {
    int count = 0;
    for (const auto& call : calls())
        if (call.control == list && (call.kind == Kind::AppendLine || call.kind == Kind::ReplaceLine)) ++count;
    return count;
}
std::vector<std::string> RecordingDialog::titles() const { return select(calls(), Kind::SetTitle, 0); }
std::vector<std::string> RecordingDialog::texts(int control) const { return select(calls(), Kind::SetText, control); }
// Stays true once the control has been shown, as the log is not cleared.
bool RecordingDialog::shown(int control) const { return !select(calls(), Kind::Show, control).empty(); }

std::string describe(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? " | " : "") + lines[i];
    return out + "]";
}
