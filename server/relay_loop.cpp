// The chat: relays every text to the other participants, announces departures and
// turns away connections that come after registration. How the lines reach the
// participants, and who holds the relay meanwhile, is delivery.cpp's.
//
// A pass starts with one wait on the live sockets, the console and the accept
// thread's wake-up, which tells the pass whom to receive from; only after a pass in
// which every participant filled its receive do a few passes go straight to their
// receives. Once no receive of a pass was whole the queues go out and the wait may
// sleep, so an idle chat or one that waits on a reader costs no processor time.
#include "chat_server.h"
#include "console_input.h"
#include "delivery.h"
#include "terminal.h"

#include <charconv>
#include <cstdio>
#include <cstring>

using delivery::Clock;
using delivery::FLUSH_BATCH_SIZE;
using delivery::holdsTheRelay;
using delivery::millisecondsUntil;
using terminal::setColour;

namespace {

// When every participant filled its receive, all of them very likely have more, so
// the next pass receives without asking the wait first; a receive that finds
// nothing counts as not readable. After this many such passes the wait comes
// again, so that the console, the wake-up and sockets with room are looked at.
constexpr int PASSES_WITHOUT_WAIT = 16;

// How long the console's printed lines may wait for the wait to find nothing
// more to do. Far below what a reader notices; far above the few tens of
// microseconds between the texts of a quick exchange, whose relay it would slow.
constexpr int CONSOLE_LINGER_MS = 1;

// A relayed text's console line: the fixed words, two numbers, the nickname and
// the text in their console forms.
constexpr std::size_t RELAYED_TEXT_LINE_SIZE = 80 + 2 * 24 + SHOWN_NICK_SIZE + SHOWN_TEXT_SIZE;

// Appends to a fixed buffer, cutting what does not fit; never zero-terminated.
struct ConsoleLine {
    char* bytes;
    std::size_t cap;
    std::size_t length = 0;

    std::size_t room() const { return cap - length; }
    void append(const char* text, std::size_t count) {
        if (count > room()) count = room();
        std::memcpy(bytes + length, text, count);
        length += count;
    }
    // A string literal, whose length is known without strlen. Not for a buffer:
    // its whole size would count.
    template <std::size_t N>
    void append(const char (&literal)[N]) {
        append(literal, N - 1);
    }
    void appendNumber(long value) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        append(digits, static_cast<std::size_t>(result.ptr - digits));
    }
};

}   // namespace

bool ChatServer::relayLoop() {
    terminal::KeyMode keys;
    terminal::BatchedOutput batched;
    if (console::escPressed()) return false;
    bool maySleep = false;
    bool everyReceiveFull = false;
    int passesWithoutWait = 0;
    for (;;) {
        bool typed = false;
        bool waited = !everyReceiveFull || passesWithoutWait == PASSES_WITHOUT_WAIT;
        if (waited) {
            if (!waitForActivity(maySleep, &typed)) return false;
            passesWithoutWait = 0;
        } else {
            for (int i = 0; i < participantCount; ++i) slots[i].readable = isLive(slots[i]);
            ++passesWithoutWait;
        }
        PassReceives receives = relayPass(!waited);
        everyReceiveFull = receives.everyFull;
        // While more is coming, only a queue worth a send goes out; once no receive of
        // a pass was whole, nobody very likely has more, and everything does, each
        // receiver's lines together.
        flushOutgoing(receives.someFull ? FLUSH_BATCH_SIZE : 0);
        dropRelayHolders();
        if (participantCount < 1 || liveCount() < 2) {
            setColour(terminal::LIGHT_RED);
            std::fputs("Error! Num users < 2!\n", stdout);
            return false;
        }
        if (endpoint.isPendingReady()) rejectLateConnection();
        if (console::escPressed(typed)) return false;
        // Once every queue has been offered to its socket, what is left is watched
        // for in the wait, which may then sleep: it returns at once for what came
        // meanwhile.
        maySleep = !receives.someFull;
    }
}

// One pass over the participants marked readable. Without a wait before it
// (unwaited) a receive that finds nothing is no error: that participant was not
// readable.
ChatServer::PassReceives ChatServer::relayPass(bool unwaited) {
    bool anyReadable = false;
    bool someFull = false;
    bool allFull = true;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (!isLive(slot)) continue;
        if (relayIsHeld()) {
            allFull = false;
            noticeDepartureWhileHeld(i);
            continue;
        }
        bool readable = slot.readable;
        slot.readable = false;
        char received[RELAY_RECEIVE_SIZE + 1];
        long length = !readable  ? -1
                      : unwaited ? net::receiveNonBlocking(slot.socket, received, RELAY_RECEIVE_SIZE)
                                 : net::receive(slot.socket, received, RELAY_RECEIVE_SIZE);
        if (length >= 0) received[length] = '\0';
        if (length == RELAY_RECEIVE_SIZE)
            someFull = true;
        else
            allFull = false;
        if (!readable || (unwaited && length < 0 && net::wouldBlock(net::lastError()))) continue;
        anyReadable = true;
        if (length == 0 || (length < 0 && net::isDisconnect(net::lastError()))) {
            handleLeave(i);
        } else if (length < 0) {
            int code = net::lastError();
            setColour(terminal::LIGHT_RED);
            std::printf("Get text error #%d (%s)! User #%d\n", code, shownNicknames[i], i + 1);
        } else {
            handleReceived(i, received, length);
        }
        dropOverflowedSlots();
    }
    return {.someFull = someFull, .everyFull = anyReadable && allFull};
}

// One receive may hold several lines (a plain TCP client, or a forged stream such as
// "hi\n1\n2:text"): each goes out as a ChatLine of its own with the sender's index,
// so that nobody can make the others read a departure or another participant's
// text. A CR before a line feed goes with it, and empty lines are not sent. received
// holds length bytes and a zero after them; the pieces are cut out in place.
void ChatServer::handleReceived(int index, char* received, long length) {
    char* piece = received;
    char* const end = received + length;
    while (piece < end) {
        char* lineFeed = static_cast<char*>(std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
        char* pieceEnd = lineFeed ? lineFeed : end;
        char* next = lineFeed ? lineFeed + 1 : end;
        if (lineFeed && pieceEnd > piece && pieceEnd[-1] == '\r') --pieceEnd;
        if (pieceEnd > piece) {
            *pieceEnd = '\0';
            handleText(index, piece, pieceEnd - piece);
        }
        piece = next;
    }
}

// The console line of a relayed text is put together in one buffer and printed in
// one call: at full load it is printed for every text.
void ChatServer::handleText(int index, const char* text, long length) {
    char shown[RELAYED_TEXT_LINE_SIZE];
    ConsoleLine line{shown, sizeof shown};
    line.append("User #");
    line.appendNumber(index + 1);
    line.append(" (");
    line.append(shownNicknames[index], std::strlen(shownNicknames[index]));
    line.append(") sended a text \"");
    std::size_t textStart = line.length;
    line.length += display.decode(text, shown + line.length, line.room());
    std::size_t textEnd = line.length;
    line.append("\" (");
    line.appendNumber(length);
    line.append(" bytes)! Messages for all users sended!");
    const terminal::ColouredText parts[] = {
        {terminal::LIGHT_GREEN, shown, textStart},
        {terminal::LIGHT_MAGENTA, shown + textStart, textEnd - textStart},
        {terminal::LIGHT_GREEN, shown + textEnd, line.length - textEnd},
    };
    terminal::printLineInColours(parts, 3);

    char chatLine[CHAT_LINE_BUFFER_SIZE];
    std::size_t chatLineLength = protocol::formatChatLine(chatLine, sizeof chatLine, index, text);
    for (int j = 0; j < participantCount; ++j)
        if (j != index && isLive(slots[j])) sendToSlot(j, chatLine, chatLineLength);
}

void ChatServer::handleLeave(int index) {
    setColour(terminal::LIGHT_MAGENTA);
    std::printf("User #%d (%s) disconnect; num of clients: %d\n", index + 1, shownNicknames[index], liveCount() - 1);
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
    closeConnection(endpoint.pending);
    endpoint.releasePending();
}

// One wait over the live sockets, the console and the accept thread's wake-up, at
// the start of every pass: it marks the participants that have something to read.
// With maySleep it sleeps until a participant sends or can take queued bytes, a key
// is typed, or the accept thread hands over a connection; the console's lines go
// out before it sleeps for longer than CONSOLE_LINGER_MS. While the relay is held,
// texts wait unread: only departures are watched (and not that of a participant
// whose last texts wait, which would wake the wait at once for ever), and the wait
// ends in time for the drop of a participant that holds it too long. *typed: the
// console has input waiting. False when the wait itself failed, after its error
// line: nothing could be watched any more, and the chat ends.
bool ChatServer::waitForActivity(bool maySleep, bool* typed) {
    bool held = relayIsHeld();
    Clock::time_point firstDrop = held ? firstHolderDrop() : Clock::time_point::max();
    waiting::Watch watches[MAX_CLIENTS + 3];
    int slotOfWatch[MAX_CLIENTS];
    int count = 0;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        slot.readable = false;
        if (!isLive(slot)) continue;
        // Without sleep, room is watched for only where a send found none: every other
        // queue goes out at the end of the pass without asking, and a watch that came
        // and went with every pass's queue would change the wait's set each time. A
        // wait that may sleep watches every queue (a departure notice queued after the
        // pass's sends wakes it at once).
        bool write = !slot.outgoing.empty() && (slot.socketFull || maySleep);
        if (held && slot.endSeen && !write) continue;
        slotOfWatch[count] = i;
        watches[count++] = {.descriptor = slot.socket, .read = !held, .write = write, .hangUp = held && !slot.endSeen};
    }
    int slotWatches = count;
    waiting::Waitable input = console::watchedInput();
    int inputWatch = input != waiting::NO_WAITABLE ? count : -1;
    if (input != waiting::NO_WAITABLE) watches[count++] = waiting::objectWatch(input);
    int wakeupWatch = count;
    watches[count++] = waiting::objectWatch(endpoint.wakeupDescriptor());
    int discoveryWatch = isOpen(discovery) ? count : -1;
    if (isOpen(discovery)) watches[count++] = responderWatch(discovery);
    // Printed lines wait for CONSOLE_LINGER_MS of quiet before they are written:
    // written at once, they would come before the next text of a quick exchange.
    int ready = 0;
    if (!maySleep) {
        ready = waiting::waitAny(watches, count, 0);
    } else {
        int timeout = held ? millisecondsUntil(firstDrop) : -1;
        bool linger = terminal::outputWaiting() && (timeout < 0 || timeout > CONSOLE_LINGER_MS);
        if (linger) ready = waiting::waitAny(watches, count, CONSOLE_LINGER_MS);
        if (ready == 0) {
            terminal::flushOutput();
            ready = waiting::waitAny(watches, count, held ? millisecondsUntil(firstDrop) : -1);
        }
    }
    if (ready < 0) {
        reportWaitError();
        return false;
    }
    if (ready == 0) return true;
    for (int k = 0; k < slotWatches; ++k) {
        UserSlot& slot = slots[slotOfWatch[k]];
        slot.readable = watches[k].readable;
        if (watches[k].writable) slot.socketFull = false;
    }
    // Drained before the hand-off test, so a connection raised after it wakes the next wait.
    if (watches[wakeupWatch].ready) waiting::drainWakeup(endpoint.wakeupDescriptor());
    if (discoveryWatch >= 0 && watches[discoveryWatch].ready) answerDiscovery();
    *typed = inputWatch >= 0 && watches[inputWatch].ready;
    return true;
}
