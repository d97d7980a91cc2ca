/*
 * Stamps chat-list lines with the clock, writes them to a transcript while one is open and
 * accepting, and passes them to the dialog. startTranscript makes the file and header,
 * showChatListLine appends, settleTranscript syncs at the end of a step, and endTranscript closes.
 * They share state.chatRecord, where a null transcript means no file and writeFailed stops further
 * writing while the file stays open. Failure notices are chat lines too and travel the same path,
 * so writeFailed has to be set before a notice goes out.
 */
#include "chat_record.h"

#include "client_state.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// The most names tried for one chat's transcript before giving up.
constexpr int MAX_NAME_ATTEMPTS = 99;
// A header with 50 nicknames of 49 wire bytes, each taking up to 3 bytes in UTF-8
// and twice that as "^X".
constexpr std::size_t HEADER_SIZE = 16384;
// One line: the time, a blank, the longest dialog line with every byte doubled, the line end.
constexpr std::size_t TRANSCRIPT_LINE_SIZE = 16 + 2 * DialogText::CAPACITY;

// A bounded piece-by-piece writer into a fixed buffer: what does not fit is left out.
class Writer {
public:
    // Borrows the buffer, which must outlive the writer; cap has to be at least 1, since the
    // terminating zero is stored at once.
    Writer(char* buffer, std::size_t cap) : buffer_(buffer), cap_(cap) { buffer_[0] = '\0'; }

    Writer& raw(const char* text) {
        // The + 1 keeps a byte for the zero: a buffer of 9 takes 8 characters, exactly "18:16:16".
        for (; *text != '\0' && length_ + 1 < cap_; ++text) buffer_[length_++] = *text;
        buffer_[length_] = '\0';
        return *this;
    }
    // Text that came from outside: control characters as "^X", so that neither a
    // line end nor a terminal's escape can hide in it.
    Writer& shown(const char* text) {
        for (; *text != '\0'; ++text) {
            // Unsigned, because with a signed char the UTF-8 bytes of Cyrillic would be negative
            // and pass the test below for control characters.
            unsigned char byte = static_cast<unsigned char>(*text);
            if (byte < 0x20 || byte == 0x7F) {
                // The pair goes in whole or not at all, so a full buffer never ends in a lone "^".
                if (length_ + 2 >= cap_) break;
                buffer_[length_++] = '^';
                // Adding '@' (0x40) gives the letter: a line feed, 0x0A, becomes 0x4A, "^J". 0x7F
                // would leave ASCII that way, so it is written "^?".
                buffer_[length_++] = static_cast<char>(byte == 0x7F ? '?' : byte + '@');
            } else {
                if (length_ + 1 >= cap_) break;
                buffer_[length_++] = *text;
            }
        }
        buffer_[length_] = '\0';
        return *this;
    }
    Writer& number(int value, int width = 0) {
        char digits[16];
        // One byte kept for the terminating zero, which a full conversion would lack room for.
        auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
        int count = static_cast<int>(result.ptr - digits);
        // Zeros go in ahead of the digits, so 7 at width 2 gives "07"; a value wider than the
        // width is written in full.
        for (; count < width; ++count) raw("0");
        *result.ptr = '\0';
        return raw(digits);
    }
    Writer& wire(const char* bytes, std::size_t maxLength) {
        // The temporary DialogText lives until the whole expression ends, so its text is still
        // there while shown() copies it.
        return shown(DialogText().wire(bytes, maxLength).c_str());
    }
    // Goes through raw(), as shown() would turn the line feed into "^J".
    Writer& end() { return raw(userfiles::LINE_END); }

    const char* c_str() const { return buffer_; }
    std::size_t length() const { return length_; }

private:
    char* buffer_;
    std::size_t cap_;
    std::size_t length_ = 0;
};

void formatClock(const clock_time::LocalTime& time, char (&out)[9]) {
    Writer(out, sizeof out).number(time.hour, 2).raw(":").number(time.minute, 2).raw(":").number(time.second, 2);
}

// The default parts carry the Notice role and no participant. The line takes the ordinary path, so
// it also lands in the transcript while that accepts lines.
void showNotice(ClientState& state, DialogPort* chatWindow, const DialogText& line) {
    showChatListLine(state, chatWindow, line, ChatLineParts{});
}

void writeHeader(const ClientState& state, const clock_time::LocalTime& start, Writer& out) {
    out.raw("Переписка чата LAN от ").number(start.day, 2).raw(".").number(start.month, 2).raw(".");
    out.number(start.year, 4).raw(", начало в ").number(start.hour, 2).raw(":").number(start.minute, 2);
    out.raw(":").number(start.second, 2).end();
    out.raw("Сервер: ").wire(state.serverAddress, sizeof state.serverAddress - 1).raw(", порт ");
    out.number(CHAT_PORT).end();
    const bool ownKnown = protocol::isValidIndex(state.ownIndex);
    // An own index outside the table leaves the nickname blank instead of reading past the array.
    out.raw("Свой ник: ").wire(ownKnown ? state.nicknames[state.ownIndex] : "", NICK_SIZE - 1).end();
    out.raw("Участники:").end();
    // Both limits are needed: userCount ends the list, MAX_CLIENTS keeps the loop inside the
    // table. Numbers shown start at 1, so index 0 is listed as "1.".
    for (int index = 0; index < state.userCount && index < MAX_CLIENTS; ++index) {
        out.raw("  ").number(index + 1).raw(". ").wire(state.nicknames[index], NICK_SIZE - 1);
        if (index == state.ownIndex) out.raw(" (вы)");
        out.end();
    }
    out.end();
}

// Makes the file under the first free name; the outcome's error is the system's code.
userfiles::CreateOutcome createTranscriptFile(const char* folder, const clock_time::LocalTime& start,
                                              ChatRecord& record, int* error) {
    userfiles::CreateOutcome outcome = userfiles::CreateOutcome::Failed;
    for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        char name[64];
        transcriptFileName(start, attempt, name, sizeof name);
        char separator[2] = {userfiles::PATH_SEPARATOR, '\0'};
        Writer path(record.transcriptPath, sizeof record.transcriptPath);
        path.raw(folder).raw(separator).raw(name);
        // Writer drops what does not fit without reporting it, so a length below folder +
        // separator + name is the only sign of a cut path.
        if (path.length() != std::strlen(folder) + 1 + std::strlen(name)) {
            *error = ENAMETOOLONG;   // a name cut short would be a file nobody looks for
            return userfiles::CreateOutcome::Failed;
        }
        outcome = userfiles::createNewFile(record.transcriptPath, &record.transcript, error);
        // Only a taken name is worth another attempt; any other failure ends the loop at once.
        // When all 99 names are taken the result is Exists, which the caller handles like a
        // failure. The last path tried stays in the record for the caller's notice.
        if (outcome != userfiles::CreateOutcome::Exists) break;
    }
    return outcome;
}

}   // namespace

// The time is joined with dashes because Windows allows no colon in a file name. The zero-padded
// fields, largest unit first, make names sort by start time.
void transcriptFileName(const clock_time::LocalTime& start, int attempt, char* out, std::size_t cap) {
    Writer name(out, cap);
    name.number(start.year, 4).raw("-").number(start.month, 2).raw("-").number(start.day, 2).raw("_");
    name.number(start.hour, 2).raw("-").number(start.minute, 2).raw("-").number(start.second, 2);
    if (attempt > 1) name.raw("_").number(attempt);
    name.raw(".txt");
}

bool startTranscript(ClientState& state, DialogPort* chatWindow, const char* folder) {
    ChatRecord& record = state.chatRecord;
    // Closes the file of an earlier chat and clears its flags; a writeFailed left over from it
    // would keep this chat's lines out of the new file.
    endTranscript(state);
    // Read once, so that the file name and the header give the same second.
    const clock_time::LocalTime start = record.clock();

    char dataFolder[userfiles::PATH_SIZE] = {};
    if (folder == nullptr) {
        int error = userfiles::dataFolder(TRANSCRIPT_FOLDER_NAME, dataFolder, sizeof dataFolder);
        if (error != 0) {
            showNotice(state, chatWindow,
                       DialogText("Переписка не сохраняется: нет папки для неё (ошибка №").number(error).text(")"));
            return false;
        }
        folder = dataFolder;
    }

    int error = 0;
    userfiles::CreateOutcome outcome = createTranscriptFile(folder, start, record, &error);
    if (outcome != userfiles::CreateOutcome::Created) {
        DialogText line("Переписка не сохраняется: файл ");
        line.text(record.transcriptPath).text(" не создан (ошибка №").number(error).text(")");
        // Cleared only after the notice text has copied it, since an empty path stands for no
        // transcript.
        record.transcriptPath[0] = '\0';
        showNotice(state, chatWindow, line);
        return false;
    }

    char header[HEADER_SIZE];
    Writer out(header, sizeof header);
    writeHeader(state, start, out);
    error = userfiles::appendBytes(record.transcript, out.c_str(), out.length());
    if (error == 0) error = userfiles::syncFile(record.transcript);
    if (error != 0) {
        // Set before the notice, which would otherwise be appended to the file that has just
        // failed.
        record.writeFailed = true;
        showNotice(state, chatWindow, DialogText("Переписка не сохраняется: ошибка записи №").number(error));
    }
    return !record.writeFailed;
}

void recordLeaving(ClientState& state) {
    if (state.closed || state.chatRecord.transcript == nullptr) return;
    // The list goes with the window: only the file is to know.
    showChatListLine(state, nullptr, DialogText(LEFT_CHAT_TEXT), ChatLineParts{});
    // The chat is not closed here, so this shows no line about the file's place and only syncs.
    settleTranscript(state, nullptr);
}

// Syncs what settleTranscript has not reached, then resets every field of the record except the
// clock. It may run with no transcript open, as it does from initClientState and before each new
// chat.
void endTranscript(ClientState& state) {
    ChatRecord& record = state.chatRecord;
    if (record.transcript != nullptr && record.unsynced) userfiles::syncFile(record.transcript);
    record.unsynced = false;
    userfiles::closeFile(record.transcript);
    record.transcript = nullptr;
    record.transcriptPath[0] = '\0';
    record.writeFailed = false;
    record.placeShown = false;
}

ChatLineParts showChatListLine(ClientState& state, DialogPort* chatWindow, const DialogText& line,
                               ChatLineParts parts) {
    ChatRecord& record = state.chatRecord;
    formatClock(record.clock(), parts.time);

    // In the file before the dialog has it, and synced before it is painted
    // (settleTranscript): what was seen is kept.
    int error = 0;
    if (record.transcript != nullptr && !record.writeFailed) {
        char bytes[TRANSCRIPT_LINE_SIZE];
        Writer out(bytes, sizeof bytes);
        // Only the file gets the "^X" form; the dialog below is handed the line as it came.
        out.raw(parts.time).raw(" ").shown(line.c_str()).end();
        error = userfiles::appendBytes(record.transcript, out.c_str(), out.length());
        record.writeFailed = error != 0;
        record.unsynced = true;
    }
    dialog::appendChatLine(chatWindow, line, parts);
    // The line itself is shown first, then the notice. That nested call finds writeFailed set,
    // skips the file and has no error of its own, so the recursion stops there and the notice
    // comes once.
    if (error != 0) {
        showNotice(state, chatWindow, DialogText("Переписка дальше не сохраняется: ошибка записи №").number(error));
    }
    return parts;
}

void settleTranscript(ClientState& state, DialogPort* chatWindow) {
    ChatRecord& record = state.chatRecord;
    // Comes first because it may append a line, which the sync below then covers as well.
    showTranscriptPlace(state, chatWindow);
    if (record.transcript != nullptr && record.unsynced) {
        record.unsynced = false;
        int error = userfiles::syncFile(record.transcript);
        // After a failed write the user has already been told, so a failing sync adds no second
        // notice.
        if (error != 0 && !record.writeFailed) {
            record.writeFailed = true;
            showNotice(state, chatWindow, DialogText("Переписка дальше не сохраняется: ошибка записи №").number(error));
        }
    }
}

void showTranscriptPlace(ClientState& state, DialogPort* chatWindow) {
    ChatRecord& record = state.chatRecord;
    if (!state.closed || record.transcript == nullptr || record.placeShown) return;
    record.placeShown = true;
    // After a write failure the file holds only the lines before it, hence the wording about the
    // beginning of the chat.
    DialogText line(record.writeFailed ? "Начало переписки сохранено в файле " : "Переписка сохранена в файле ");
    showNotice(state, chatWindow, line.text(record.transcriptPath));
}
