// Registration: the participant count, the connections, the nicknames and the rosters.
#include "chat_server.h"
#include "console_input.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>

using terminal::setColour;

namespace {

// Keeps at most NICK_MAX_LENGTH bytes of what one receive gave, and only up to
// the first line feed (and a carriage return right before it): a plain TCP client
// that types its name and Enter must not add a line to everybody's roster.
void keepNickname(NicknameField& field, const char* received, long length) {
    std::size_t kept = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (kept > static_cast<std::size_t>(NICK_MAX_LENGTH)) kept = NICK_MAX_LENGTH;
    kept = strnlen(received, kept);
    const void* lineFeed = std::memchr(received, '\n', kept);
    if (lineFeed) {
        kept = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - received);
        if (kept > 0 && received[kept - 1] == '\r') --kept;
    }
    std::memset(field, 0, NICK_SIZE);
    std::memcpy(field, received, kept);
}

enum class Traffic { Receive, Send };

// A receive or send of registration that failed: true, after its error line, when it
// ends registration; a failure without an error code (0) does not, and prints nothing.
bool endsRegistration(Traffic traffic, int code, int index) {
    if (code == 0) return false;
    setColour(terminal::LIGHT_RED);
    if (net::isDisconnect(code))
        std::printf("Error! User #%d disconnect!\n", index + 1);
    else if (traffic == Traffic::Receive)
        std::printf("Get text error #%d! User #%d!\n", code, index + 1);
    else
        std::printf("Send text error #%d! User #%d!\n", code, index + 1);
    return true;
}

}   // namespace

// Blocks until `watch` (if any) is ready or a nickname has come, answering
// discovery meanwhile; so that nobody who never connects or never sends a
// nickname holds the operator, Esc ends the run and Enter starts the chat with
// those who came (printedNicknames: how many "User #%d nickname" lines are out;
// resumeColour: the colour of the phase). Failed, after its line, when the wait
// itself failed.
ChatServer::Waited ChatServer::waitInRegistration(const waiting::Watch* watch, int printedNicknames, int resumeColour) {
    for (;;) {
        console::TypedKeys keys = console::keysTyped();
        if (keys.esc) return Waited::Esc;
        if (keys.enter && startWithThoseIn(printedNicknames, resumeColour)) return Waited::Start;
        waiting::Watch watches[MAX_CLIENTS + 3];
        int slotOfWatch[MAX_CLIENTS];
        int count = watchAwaitedNicknames(watches, slotOfWatch);
        const int slotWatches = count;
        const int watchedWatch = watch ? count : -1;
        if (watch) watches[count++] = *watch;
        const int discoveryWatch = isOpen(discovery) ? count : -1;
        if (isOpen(discovery)) watches[count++] = responderWatch(discovery);
        waiting::Waitable input = console::watchedInput();
        if (input != waiting::NO_WAITABLE) watches[count++] = waiting::objectWatch(input);
        std::fflush(stdout);
        if (waiting::waitAny(watches, count) < 0) {
            reportWaitError();
            return Waited::Failed;
        }
        if (discoveryWatch >= 0 && watches[discoveryWatch].ready) answerDiscovery();
        bool arrived = receiveReadyNicknames(watches, slotOfWatch, slotWatches);
        if (arrived || (watchedWatch >= 0 && watches[watchedWatch].ready)) return Waited::Ready;
    }
}

// The sockets of the connections taken whose nickname has not come, into
// watches, and their slots into slotOfWatch (room for MAX_CLIENTS). Returns how many.
int ChatServer::watchAwaitedNicknames(waiting::Watch* watches, int* slotOfWatch) const {
    int count = 0;
    for (int k = 0; k < takenCount; ++k) {
        if (arrivals[k].state != NicknameArrival::Awaited) continue;
        slotOfWatch[count] = k;
        watches[count++] = waiting::socketWatch(slots[k].socket);
    }
    return count;
}

// Takes in the nicknames whose watches a wait found ready; true when any came.
bool ChatServer::receiveReadyNicknames(const waiting::Watch* watches, const int* slotOfWatch, int count) {
    bool arrived = false;
    for (int k = 0; k < count; ++k) {
        if (!watches[k].ready) continue;
        receiveEarlyNickname(slotOfWatch[k]);
        arrived = true;
    }
    return arrived;
}

// One receive of at most NICK_SIZE bytes, kept as phase 3 keeps it; phase 3
// reports it in index order.
void ChatServer::receiveEarlyNickname(int index) {
    char received[NICK_RECEIVE_SIZE + 1] = {};
    long length = net::receive(slots[index].socket, received, NICK_RECEIVE_SIZE);
    keepNickname(nicknames[index], received, length);
    if (length < 0)
        arrivals[index] = {NicknameArrival::Failed, net::lastError()};
    else
        arrivals[index].state = length == 0 ? NicknameArrival::Closed : NicknameArrival::Received;
}

bool ChatServer::registerParticipants() {
    terminal::KeyMode keys;   // Esc ends the run at the prompt and while registration waits, Enter starts it
    if (!readParticipantCount()) return false;
    stage = Stage::Registering;
    if (!takeConnections()) return false;
    if (!collectNicknames()) return false;
    if (!sendRosters()) return false;
    stage = Stage::Chatting;
    setColour(terminal::YELLOW);
    std::fputs("\nChat started!\n\n", stdout);
    return true;
}

// Phase 1. False when the console input has ended before a valid count came, or
// the operator pressed Esc.
bool ChatServer::readParticipantCount() {
    if (givenParticipantCount != 0) {
        participantCount = givenParticipantCount;
        return true;
    }
    setColour(terminal::YELLOW);
    std::printf("\nEnter num of clients (2 - %d)\n", MAX_CLIENTS);
    for (;;) {
        setColour(terminal::LIGHT_GREEN);
        int value = 0;
        console::ReadResult result = console::readInteger(&value);
        if (result == console::ReadResult::Exhausted || result == console::ReadResult::Esc) return false;
        if (result == console::ReadResult::Number) participantCount = value;
        if (result == console::ReadResult::Number && participantCount >= MIN_CLIENTS &&
            participantCount <= MAX_CLIENTS) {
            console::finishLine();
            return true;
        }
        setColour(terminal::LIGHT_RED);
        std::printf("Error! %d < 2 or %d > %d\n", participantCount, participantCount, MAX_CLIENTS);
    }
}

// Phase 2: the first N connections of the hand-off become slots 0 .. N-1, or
// fewer when the operator starts the chat with those who came. False when the
// operator pressed Esc or the accept thread ended, so that no connection can come
// any more.
bool ChatServer::takeConnections() {
    setColour(terminal::LIGHT_CYAN);
    std::fputs("\nWaiting users!\n\n", stdout);
    std::fputs("Press Enter to start with the users connected\n\n", stdout);
    setColour(terminal::YELLOW);
    for (int taken = 0; taken < participantCount; ++taken) {
        bool started = false;
        for (;;) {
            // Drained before the tests, so that a hand-off raised after them wakes the wait.
            waiting::drainWakeup(endpoint.wakeupDescriptor());
            if (endpoint.isPendingReady()) break;
            if (endpoint.acceptThreadEnded()) {
                setColour(terminal::LIGHT_RED);
                std::printf("Accept error #%d! No more users can connect!\n", endpoint.acceptStatus.load());
                return false;
            }
            waiting::Watch handOff = waiting::objectWatch(endpoint.wakeupDescriptor());
            Waited waited = waitInRegistration(&handOff, 0, terminal::YELLOW);
            started = waited == Waited::Start;
            if (started) break;
            if (waited != Waited::Ready) return false;
        }
        if (started) break;
        UserSlot& slot = slots[taken];
        const PendingConnection& pending = endpoint.pending;
        slot.socket = pending.socket;
        // From here on a participant whose machine leaves the network is seen gone.
        net::detectDeadPeer(slot.socket, deadPeerLimitMs);
        protocol::copyText(slot.hostName, sizeof slot.hostName, pending.hostName);
        protocol::copyText(slot.ipText, sizeof slot.ipText, pending.ipText);
        endpoint.releasePending();
        arrivals[taken] = NicknameArrival{};
        takenCount = taken + 1;
        char shownHost[SHOWN_NICK_SIZE];
        display.decode(slot.hostName, shownHost, sizeof shownHost);
        std::printf("New user #%d [%s] IP: %s\n", taken + 1, shownHost, slot.ipText);
    }
    setColour(terminal::LIGHT_GREEN);
    std::fputs("All users register!\n\n", stdout);
    return true;
}

// Phase 3: one NicknameMessage from every participant, reported in index order
// (most have come while phase 2 waited).
bool ChatServer::collectNicknames() {
    setColour(terminal::LIGHT_CYAN);
    std::fputs("Checking users!\n\n", stdout);
    setColour(terminal::LIGHT_GREEN);
    for (int i = 0; i < participantCount; ++i) {
        while (arrivals[i].state == NicknameArrival::Awaited) {
            Waited waited = waitInRegistration(nullptr, i, terminal::LIGHT_GREEN);
            if (waited == Waited::Start) break;
            if (waited != Waited::Ready) return false;
        }
        if (i >= participantCount) break;   // the start left out everybody after the ones shown
        if (arrivals[i].state == NicknameArrival::Failed && endsRegistration(Traffic::Receive, arrivals[i].error, i))
            return false;
        char shown[SHOWN_NICK_SIZE];
        display.decode(nicknames[i], shown, sizeof shown);
        std::printf("User #%d nickname: %s\n", i + 1, shown);
    }
    return true;
}

// Phase 4: every participant's RosterMessage, in index order, in one send each.
bool ChatServer::sendRosters() {
    setColour(terminal::LIGHT_MAGENTA);
    std::fputs("\nSending nicknames...\n\n", stdout);
    setColour(terminal::LIGHT_GREEN);
    for (int i = 0; i < participantCount; ++i) {
        char roster[ROSTER_BUFFER_SIZE] = {};
        std::size_t length = protocol::formatRosterMessage(roster, sizeof roster, i, nicknames, participantCount);
        long sent = net::sendBlocking(slots[i].socket, roster, length);
        if (sent < 0 || static_cast<std::size_t>(sent) != length) {
            if (endsRegistration(Traffic::Send, sent < 0 ? net::lastError() : 0, i)) return false;
        }
        std::printf("Text to user #%d sended!\n", i + 1);
    }
    // From here on nicknames only appear on the console.
    for (int i = 0; i < participantCount; ++i) display.decode(nicknames[i], shownNicknames[i], SHOWN_NICK_SIZE);
    return true;
}
