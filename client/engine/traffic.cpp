// Chat traffic on the main thread: send what the user typed, poll for what the
// server sent, and turn each received line into a chat-list line or a departure.
// Nothing here waits for the network: a send that the socket cannot take at once
// waits in the state's small queue until the socket has room.
//
// Server lines always end with a line feed, but TCP may split one between two
// receives; the bytes after a chunk's last line feed wait in the state until the
// rest arrives, so a split line is shown whole.
#include "traffic.h"

#include "chat_record.h"
#include "dialog_text.h"
#include "net.h"

#include <cstring>

namespace {

constexpr int BROKEN_CONNECTION = -2;

const char* ownNickname(const ClientState& state) {
    return protocol::isValidIndex(state.ownIndex) ? state.nicknames[state.ownIndex] : "";
}

// Every line of the chat list that is not somebody's text: departures, errors, the end.
void showNotice(ClientState& state, DialogPort* chatWindow, const DialogText& line) {
    showChatListLine(state, chatWindow, line, ChatLineParts{});
}

// The chat closes once: the title says why, and the dialog is told.
void closeChat(ClientState& state, DialogPort* chatWindow, ChatEnd why) {
    const bool wasOpen = !state.closed;
    state.closed = true;
    dialog::setTitle(chatWindow, chatTitle(state, why == ChatEnd::Alone ? TITLE_ALONE : TITLE_SERVER_GONE));
    if (wasOpen && chatWindow) chatWindow->chatClosed(why);
}

void endChatBroken(ClientState& state, DialogPort* chatWindow, const char* line) {
    showNotice(state, chatWindow, DialogText(line));
    closeChat(state, chatWindow, ChatEnd::ServerGone);
}

// "%s: %s": the nickname of participant `index` (wire bytes of its table field) and a text.
void showTextLine(ClientState& state, DialogPort* chatWindow, ChatLineRole role, int index, const char* text,
                  std::size_t textLength) {
    const DialogText nickname = DialogText().wire(protocol::isValidIndex(index) ? state.nicknames[index] : "",
                                                  NICK_SIZE - 1);
    const DialogText body = DialogText().wire(text, textLength);
    DialogText line = nickname;
    line.text(": ").text(body.c_str());
    const ChatLineParts parts = showChatListLine(state, chatWindow, line, ChatLineParts{role, index, nickname.size()});
    if (chatWindow)
        chatWindow->chatLine(
            ChatLineEvent{index, nickname.c_str(), body.c_str(), role == ChatLineRole::Own, parts.time});
}

void takeLeaveNotice(ClientState& state, DialogPort* chatWindow, int index) {
    --state.userCount;
    const DialogText nickname = DialogText().wire(state.nicknames[index], NICK_SIZE - 1);
    DialogText line = DialogText("Пользователь №")
                          .number(index + 1)
                          .text(" (")
                          .text(nickname.c_str())
                          .text(") разорвал соединение! Осталось пользователей - ")
                          .number(state.userCount);
    state.nicknames[index][0] = '\0';
    showNotice(state, chatWindow, line);
    if (chatWindow) chatWindow->participantLeft(index, nickname.c_str(), state.userCount);
    if (state.userCount == 1) {
        showNotice(state, chatWindow, DialogText("В чате осталсь только вы. Для окончания работы закройте это окно!"));
        closeChat(state, chatWindow, ChatEnd::Alone);
    }
}

// The outcome of a send that failed with `error`: the peer is gone, or the error.
int sendFailure(int error) { return net::isDisconnect(error) ? BROKEN_CONNECTION : error; }

void reportSendFailure(ClientState& state, DialogPort* chatWindow, int outcome) {
    if (outcome == BROKEN_CONNECTION) {
        sendqueue::clear(state.pendingTexts);
        endChatBroken(state, chatWindow, "Сервер разорвал соединение! Нажмите пробел для окончания!");
    } else if (outcome != 0) {
        showNotice(state, chatWindow, DialogText("Ошибка отправления текста №").number(outcome).text("!"));
    }
}

}   // namespace

DialogText chatTitle(const ClientState& state, const char* ending) {
    return DialogText("Чат (").wire(ownNickname(state), NICK_SIZE - 1).text(ending);
}

void beginChat(const ClientState& state, DialogPort* chatWindow) {
    dialog::setTitle(chatWindow, chatTitle(state));
    if (!chatWindow) return;
    const int count = state.userCount < 0 ? 0 : (state.userCount < MAX_CLIENTS ? state.userCount : MAX_CLIENTS);
    static_assert(NICK_SIZE - 1 <= DialogText::CAPACITY / 3);
    DialogText nicknames[MAX_CLIENTS];
    const char* shown[MAX_CLIENTS] = {};
    for (int index = 0; index < count; ++index) {
        nicknames[index].wire(state.nicknames[index], NICK_SIZE - 1);
        shown[index] = nicknames[index].c_str();
    }
    chatWindow->chatStarted(ChatRoster{protocol::isValidIndex(state.ownIndex) ? state.ownIndex : -1, count, shown});
}

void sendChatText(ClientState& state, const char* text, DialogPort* chatWindow) {
    const std::size_t length = strnlen(text, CHAT_TEXT_MAX_LENGTH);
    int outcome = 0;
    std::size_t sent = 0;
    // Texts go out in the order typed: behind any that still wait.
    if (sendqueue::isEmpty(state.pendingTexts)) {
        long count = net::sendWithoutWaiting(currentSocket(state), text, length);
        int error = count < 0 ? net::lastError() : 0;
        if (count >= 0) {
            sent = static_cast<std::size_t>(count);
        } else if (!net::wouldBlock(error)) {
            outcome = sendFailure(error);
        }
    }
    // What the socket did not take waits; a full queue means the server has long
    // stopped reading, and this text is reported as not sent.
    if (outcome == 0 && sent < length && !sendqueue::push(state.pendingTexts, text + sent, length - sent)) {
        outcome = net::WOULD_BLOCK;
    }

    showTextLine(state, chatWindow, ChatLineRole::Own, state.ownIndex, text, length);
    dialog::setControlText(chatWindow, CHAT_INPUT, "");
    reportSendFailure(state, chatWindow, outcome);
    settleTranscript(state, chatWindow);
}

void sendPendingTexts(ClientState& state, DialogPort* chatWindow) {
    SendQueue& queue = state.pendingTexts;
    while (hasPendingTexts(state)) {
        std::size_t length = 0;
        const char* bytes = sendqueue::unsent(queue, &length);
        long sent = net::sendWithoutWaiting(currentSocket(state), bytes, length);
        int error = sent < 0 ? net::lastError() : 0;
        if (sent < 0 && net::wouldBlock(error)) return;
        if (sent < 0) {
            sendqueue::pop(queue);   // the chat goes on without this text
            reportSendFailure(state, chatWindow, sendFailure(error));
            continue;
        }
        sendqueue::advance(queue, static_cast<std::size_t>(sent));
        if (static_cast<std::size_t>(sent) < length) return;   // the socket is full again
    }
    settleTranscript(state, chatWindow);
}

bool hasPendingTexts(const ClientState& state) { return !state.closed && !sendqueue::isEmpty(state.pendingTexts); }

void pollAndReceive(ClientState& state, DialogPort* chatWindow) {
    if (!isReadable(state)) return;

    // The waiting rest of a split line goes in front of these bytes, so the two
    // together never exceed one receive buffer.
    char received[CHUNK_RECEIVE_SIZE + 1] = {};
    long count = net::receive(currentSocket(state), received, CHUNK_RECEIVE_SIZE - state.partialLength);
    int error = count < 0 ? net::lastError() : 0;

    if (count == 0 || (count < 0 && net::isDisconnect(error))) {
        flushPartialLine(state, chatWindow);
        endChatBroken(state, chatWindow, "Сервер разорвал соединение! Для окончания закройте окно!");
    } else if (count < 0) {
        showNotice(state, chatWindow, DialogText("Ошибка получения текста №").number(error).text("!"));
    } else {
        takeReceivedBytes(state, chatWindow, received, static_cast<std::size_t>(count));
    }
    settleTranscript(state, chatWindow);
}

void takeReceivedBytes(ClientState& state, DialogPort* chatWindow, const char* bytes, std::size_t count) {
    std::size_t carried = state.partialLength;
    std::size_t length = strnlen(bytes, count);
    bool endsAtZeroByte = length < count;
    if (length == 0) {   // the receive's text is empty: report it, keep the rest waiting
        dispatchChunk(state, chatWindow, "");
        return;
    }
    if (length > CHUNK_RECEIVE_SIZE - carried) length = CHUNK_RECEIVE_SIZE - carried;

    char chunk[CHUNK_RECEIVE_SIZE + 1] = {};
    std::memcpy(chunk, state.partialLine, carried);
    std::memcpy(chunk + carried, bytes, length);
    std::size_t total = carried + length;
    state.partialLength = 0;
    state.partialLine[0] = '\0';

    std::size_t complete = total;   // up to and with the last line feed
    while (complete > 0 && chunk[complete - 1] != '\n') --complete;
    std::size_t rest = total - complete;
    // A zero byte ends the received text; what followed it is dropped, so the line
    // cannot go on in the next receive. And a rest that fills the buffer leaves no
    // room for its line end. Either way the rest is taken as it is.
    if (endsAtZeroByte || rest >= CHUNK_RECEIVE_SIZE) {
        dispatchChunk(state, chatWindow, chunk);
        return;
    }
    std::memcpy(state.partialLine, chunk + complete, rest);
    state.partialLine[rest] = '\0';
    state.partialLength = rest;
    if (complete == 0) return;
    chunk[complete] = '\0';
    dispatchChunk(state, chatWindow, chunk);
}

void flushPartialLine(ClientState& state, DialogPort* chatWindow) {
    if (state.partialLength == 0) return;
    char line[CHUNK_RECEIVE_SIZE + 1] = {};
    std::memcpy(line, state.partialLine, state.partialLength);
    state.partialLength = 0;
    state.partialLine[0] = '\0';
    dispatchChunk(state, chatWindow, line);
}

void dispatchChunk(ClientState& state, DialogPort* chatWindow, const char* chunk) {
    if (chunk[0] == '\0') {
        showNotice(state, chatWindow, DialogText("Ошибка! Получено пустое сообщение!"));
        return;
    }
    const char* end = chunk + std::strlen(chunk);
    const char* read = chunk;
    while (read < end) {
        protocol::ServerLine line = protocol::scanServerLine(&read, end);
        switch (line.kind) {
        case protocol::ServerLine::Unreadable:
            // The rest of the chunk is dropped with it.
            showNotice(state, chatWindow, DialogText("Ошибка! Не удается обработать полученное сообщение!"));
            return;
        case protocol::ServerLine::ChatLine:
            showTextLine(state, chatWindow, ChatLineRole::Participant, line.index, line.text, line.textLength);
            break;
        case protocol::ServerLine::LeaveNotice:
            takeLeaveNotice(state, chatWindow, line.index);
            break;
        }
    }
}
