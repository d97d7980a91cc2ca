// Delivery: the outgoing queues, their flushing, the hold of the relay by a slow
// reader and the drop of one that holds it too long (delivery.h).
#include "delivery.h"

#include "terminal.h"

#include <cstdio>

using namespace delivery;
using terminal::setColour;

int delivery::millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;   // + 1: never wake just before it
}

// Tested before every receive, so that no queue grows past its room under the limit.
bool ChatServer::relayIsHeld() const {
    for (int j = 0; j < participantCount; ++j)
        if (holdsTheRelay(slots[j])) return true;
    return false;
}

// While the relay is held, a participant that has gone and left nothing unread
// leaves at once. One whose last texts are still unread keeps them, and its
// departure behind them, until the relay receives again.
void ChatServer::noticeDepartureWhileHeld(int index) {
    UserSlot& slot = slots[index];
    if (slot.endSeen) return;
    switch (net::peerState(slot.socket)) {
    case net::PeerState::Open:
        break;
    case net::PeerState::EndedWithUnread:
        slot.endSeen = true;
        break;
    case net::PeerState::Ended:
        handleLeave(index);
        break;
    }
}

// A participant that has held the relay for the hold limit leaves like one whose
// connection broke: the others wait on it no longer. The clock is read only while
// somebody holds the relay: a busy chat would read it on every pass for nothing.
void ChatServer::dropRelayHolders() {
    Clock::time_point now{};
    for (int j = 0; j < participantCount; ++j) {
        if (!holdsTheRelay(slots[j])) continue;
        if (now == Clock::time_point{}) now = Clock::now();
        if (now - slots[j].holdingSince >= holdLimit) handleLeave(j);
    }
}

// When the first participant that holds the relay is to be dropped, unless it lets
// the relay go before then; time_point::max() when nobody holds it.
Clock::time_point ChatServer::firstHolderDrop() const {
    Clock::time_point first = Clock::time_point::max();
    for (int i = 0; i < participantCount; ++i)
        if (holdsTheRelay(slots[i]) && slots[i].holdingSince + holdLimit < first)
            first = slots[i].holdingSince + holdLimit;
    return first;
}

// Queues bytes for a participant; flushOutgoing() writes them once a pass finds
// nothing more to read, so that the lines owed to one participant go out together.
// The hold of the relay leaves every queue room for what can still come; should a
// queue refuse a line all the same, its participant leaves rather than miss the
// line unnoticed.
void ChatServer::sendToSlot(int index, const char* bytes, std::size_t length) {
    UserSlot& slot = slots[index];
    if (slot.overflowed) return;
    if (!slot.outgoing.append(bytes, length)) slot.overflowed = true;
    if (!slot.holding && slot.outgoing.size() > SLOT_QUEUE_HIGH_WATER) {
        slot.holding = true;   // from now on its hold is counted, whatever it takes meanwhile
        slot.holdingSince = Clock::now();
    }
}

// Writes what waits in the outgoing queues of more than above bytes as far as the
// sockets take it, without blocking: one send per receiver, its ring's two runs
// together when its bytes wrap past the ring's end. A socket that took less than it
// was offered is full: it gets nothing more until a wait sees room in it, since
// every send into a full socket would take only the little that its reader's last
// acknowledgement freed, one system call for a few lines. A failed write is dropped:
// a broken connection shows at its own next receive.
void ChatServer::flushOutgoing(std::size_t above) {
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (!isLive(slot) || slot.socketFull || slot.outgoing.size() <= above) continue;
        OutgoingQueue::Run first = slot.outgoing.firstRun(), second = slot.outgoing.secondRun();
        const net::SendPiece pieces[2] = {{first.bytes, first.length}, {second.bytes, second.length}};
        long result = net::sendPiecesWithoutWaiting(slot.socket, pieces, second.length > 0 ? 2 : 1);
        if (result < 0 && !net::wouldBlock(net::lastError())) {
            slot.outgoing.clear();   // broken: its next receive reports the departure
            slot.holding = false;
            continue;
        }
        slot.socketFull = result < static_cast<long>(first.length + second.length);
        if (result <= 0) continue;
        slot.outgoing.consume(static_cast<std::size_t>(result));
        if (slot.outgoing.size() <= HOLD_RELEASE_MARK) slot.holding = false;
    }
}

// A participant whose queue refused a line leaves like one whose connection broke.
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

// The end of the chat: what waits for the live participants is written out, for
// FINAL_DELIVERY_TIME in all; what is left then is dropped, and one line says so.
void ChatServer::deliverOutgoing() {
    Clock::time_point deadline = Clock::now() + FINAL_DELIVERY_TIME;
    for (;;) {
        // After the wait: each socket is offered its bytes again, those still full refuse them.
        for (int i = 0; i < participantCount; ++i) slots[i].socketFull = false;
        flushOutgoing();
        waiting::Watch watches[MAX_CLIENTS];
        int count = 0;
        for (int i = 0; i < participantCount; ++i)
            if (isLive(slots[i]) && !slots[i].outgoing.empty())
                watches[count++] = {.descriptor = slots[i].socket, .write = true};
        if (count == 0) return;
        int left = millisecondsUntil(deadline);
        if (left == 0) break;
        std::fflush(stdout);
        if (waiting::waitAny(watches, count, left) < 0) {
            reportWaitError();
            break;
        }
    }
    std::size_t dropped = 0;
    int users = 0;
    for (int i = 0; i < participantCount; ++i) {
        if (!isLive(slots[i]) || slots[i].outgoing.empty()) continue;
        dropped += slots[i].outgoing.size();
        ++users;
    }
    setColour(terminal::LIGHT_RED);
    std::printf("Error! %zu bytes for %d users not sended in time!\n", dropped, users);
}
