// The chat: relays every text to the other participants, announces departures and
// turns away connections that come after registration.
//
// Sends never block: the lines for a participant wait in its slot's outgoing queue
// until the end of the pass and, if its socket cannot take them, until it can; a
// participant whose queue would pass SLOT_QUEUE_LIMIT leaves the chat like one
// whose connection broke. When a pass finds nothing to do the loop sleeps in one
// wait on every live socket, the console and the accept thread's wake-up, so an
// idle chat costs no processor time.
#include "chat_server.h"
#include "console_input.h"
#include "terminal.h"

#include <cstdio>

using terminal::setColour;

bool ChatServer::relayLoop() {
    terminal::KeyMode keys;
    if (console::escPressed()) return false;
    for (;;) {
        bool busy = relayPass();
        if (flushOutgoing()) busy = true;
        if (participantCount < 1 || liveCount() < 2) {
            setColour(terminal::LIGHT_RED);
            std::fputs("Error! Num users < 2!\n", stdout);
            return false;
        }
        if (endpoint.isPendingReady()) {
            rejectLateConnection();
            busy = true;
        }
        if (console::escPressed()) return false;
        if (!busy) waitForActivity();
    }
}

// One pass over the participants; true when any of them had something to read.
bool ChatServer::relayPass() {
    bool anyReadable = false;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (!isLive(slot)) continue;
        if (!net::isReadable(slot.socket)) continue;
        anyReadable = true;
        char received[RELAY_RECEIVE_SIZE + 1] = {};
        long length = net::receive(slot.socket, received, RELAY_RECEIVE_SIZE);
        if (length == 0 || (length < 0 && net::isDisconnect(net::lastError()))) {
            handleLeave(i);
        } else if (length < 0) {
            int code = net::lastError();
            setColour(terminal::LIGHT_RED);
            std::printf("Get text error #%d (%s)! User #%d\n", code, shownNicknames[i], i + 1);
        } else {
            handleText(i, received, length);
        }
        dropOverflowedSlots();
    }
    return anyReadable;
}

void ChatServer::handleText(int index, const char* text, long length) {
    char shown[SHOWN_TEXT_SIZE];
    display.decode(text, shown, sizeof shown);
    setColour(terminal::LIGHT_GREEN);
    std::printf("User #%d (%s) sended a text \"", index + 1, shownNicknames[index]);
    setColour(terminal::LIGHT_MAGENTA);
    std::fputs(shown, stdout);
    setColour(terminal::LIGHT_GREEN);
    std::printf("\" (%ld bytes)!", length);

    char line[CHAT_LINE_BUFFER_SIZE] = {};
    std::size_t lineLength = protocol::formatChatLine(line, sizeof line, index, text);
    for (int j = 0; j < participantCount; ++j)
        if (j != index && isLive(slots[j])) sendToSlot(j, line, lineLength);
    std::fputs(" Messages for all users sended!\n", stdout);
}

void ChatServer::handleLeave(int index) {
    setColour(terminal::LIGHT_MAGENTA);
    std::printf("User #%d (%s) disconnect; num of clients: %d\n", index + 1, shownNicknames[index],
                liveCount() - 1);
    closeSlot(slots[index]);
    char notice[LEAVE_BUFFER_SIZE] = {};
    std::size_t noticeLength = protocol::formatLeaveNotice(notice, sizeof notice, index);
    for (int j = 0; j < participantCount; ++j)
        if (isLive(slots[j])) sendToSlot(j, notice, noticeLength);
    std::fputs("Quit message sended!\n\n", stdout);
}

// A connection after registration gets nothing: it is closed and the accept
// thread goes on with the next one.
void ChatServer::rejectLateConnection() {
    closeSlot(endpoint.pending);
    endpoint.releasePending();
}

// Queues bytes for a participant; flushOutgoing() writes them after the pass, so
// that the lines a pass owes one participant go out in one write. A participant
// whose queue would pass its limit is marked to leave.
void ChatServer::sendToSlot(int index, const char* bytes, std::size_t length) {
    UserSlot& slot = slots[index];
    if (slot.overflowed) return;
    if (!slot.outgoing.append(bytes, length)) slot.overflowed = true;
}

// Writes what waits in the outgoing queues as far as the sockets take it, without
// blocking; true when anything was written. A failed write is dropped: a broken
// connection shows at its own next receive.
bool ChatServer::flushOutgoing() {
    bool wrote = false;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (!isLive(slot) || slot.outgoing.empty()) continue;
        long result = net::sendNonBlocking(slot.socket, slot.outgoing.data(), slot.outgoing.size());
        if (result > 0) {
            slot.outgoing.consume(static_cast<std::size_t>(result));
            wrote = true;
        } else if (result < 0 && !net::wouldBlock(net::lastError())) {
            slot.outgoing.clear();   // broken: its next receive reports the departure
        }
    }
    return wrote;
}

// A participant that fell too far behind leaves like one whose connection broke.
// Its departure notice may in turn overflow another queue, hence the repeat.
void ChatServer::dropOverflowedSlots() {
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (int j = 0; j < participantCount; ++j) {
            if (isLive(slots[j]) && slots[j].overflowed) {
                handleLeave(j);
                dropped = true;
            }
        }
    }
}

// Sleeps until a participant sends or can take queued bytes, a key is typed, or
// the accept thread hands over a connection.
void ChatServer::waitForActivity() {
    net::Watch watches[MAX_CLIENTS + 2];
    int count = 0;
    for (int i = 0; i < participantCount; ++i)
        if (isLive(slots[i])) watches[count++] = net::socketWatch(slots[i].socket, !slots[i].outgoing.empty());
    net::Waitable input = console::watchedInput();
    if (input != net::NO_WAITABLE) watches[count++] = net::objectWatch(input);
    watches[count++] = net::objectWatch(endpoint.wakeupDescriptor());
    std::fflush(stdout);
    net::waitAny(watches, count);
    // Drained before the next hand-off test, so a connection raised after it wakes the next wait.
    net::drainWakeup(endpoint.wakeupDescriptor());
}
