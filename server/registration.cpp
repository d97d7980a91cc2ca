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

enum class Waited { Readable, Esc, Failed };

// Blocks until the watched socket or wake-up is ready or the operator presses Esc,
// so that nobody who never connects or never sends a nickname holds the operator.
// Failed, after its line, when the wait itself failed.
Waited waitReadableOrEsc(waiting::Watch watch) {
    for (;;) {
        if (console::escPressed()) return Waited::Esc;
        waiting::Watch watches[2] = {watch};
        int count = 1;
        waiting::Waitable input = console::watchedInput();
        if (input != waiting::NO_WAITABLE) watches[count++] = waiting::objectWatch(input);
        std::fflush(stdout);
        if (waiting::waitAny(watches, count) < 0) {
            reportWaitError();
            return Waited::Failed;
        }
        if (watches[0].ready) return Waited::Readable;
    }
}

}  // namespace

bool ChatServer::registerParticipants() {
    terminal::KeyMode keys;   // Esc ends the run at the prompt and while registration waits
    if (!readParticipantCount()) return false;
    if (!takeConnections()) return false;
    if (!collectNicknames()) return false;
    if (!sendRosters()) return false;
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
            participantCount <= MAX_CLIENTS)
            return true;
        setColour(terminal::LIGHT_RED);
        std::printf("Error! %d < 2 or %d > %d\n", participantCount, participantCount, MAX_CLIENTS);
    }
}

// Phase 2: the first N connections of the hand-off become slots 0 .. N-1. False
// when the operator pressed Esc or the accept thread ended, so that no connection
// can come any more.
bool ChatServer::takeConnections() {
    setColour(terminal::LIGHT_CYAN);
    std::fputs("\nWaiting users!\n\n", stdout);
    setColour(terminal::YELLOW);
    for (int taken = 0; taken < participantCount; ++taken) {
        for (;;) {
            // Drained before the tests, so that a hand-off raised after them wakes the wait.
            waiting::drainWakeup(endpoint.wakeupDescriptor());
            if (endpoint.isPendingReady()) break;
            if (endpoint.acceptThreadEnded()) {
                setColour(terminal::LIGHT_RED);
                std::printf("Accept error #%d! No more users can connect!\n", endpoint.acceptStatus.load());
                return false;
            }
            if (waitReadableOrEsc(waiting::objectWatch(endpoint.wakeupDescriptor())) != Waited::Readable) return false;
        }
        UserSlot& slot = slots[taken];
        const PendingConnection& pending = endpoint.pending;
        slot.socket = pending.socket;
        protocol::copyText(slot.hostName, sizeof slot.hostName, pending.hostName);
        protocol::copyText(slot.ipText, sizeof slot.ipText, pending.ipText);
        endpoint.releasePending();
        char shownHost[SHOWN_NICK_SIZE];
        display.decode(slot.hostName, shownHost, sizeof shownHost);
        std::printf("New user #%d [%s] IP: %s\n", taken + 1, shownHost, slot.ipText);
    }
    setColour(terminal::LIGHT_GREEN);
    std::fputs("All users register!\n\n", stdout);
    return true;
}

// Phase 3: one NicknameMessage from every participant, in index order.
bool ChatServer::collectNicknames() {
    setColour(terminal::LIGHT_CYAN);
    std::fputs("Checking users!\n\n", stdout);
    setColour(terminal::LIGHT_GREEN);
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (waitReadableOrEsc(waiting::socketWatch(slot.socket)) != Waited::Readable) return false;
        char received[NICK_RECEIVE_SIZE + 1] = {};
        long length = net::receive(slot.socket, received, NICK_RECEIVE_SIZE);
        if (length < 0 && endsRegistration(Traffic::Receive, net::lastError(), i)) return false;
        keepNickname(nicknames[i], received, length);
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
