// The chat: relays every text to the other participants, announces departures and
// turns away connections that come after registration.
//
// Sends never block: the lines for a participant wait in its slot's outgoing queue
// until the end of the pass and, if its socket cannot take them, until it can.
// While any participant has more than SLOT_QUEUE_HIGH_WATER waiting, the relay
// receives no texts: the senders' texts wait in their sockets, the senders slow
// down to the pace of the slowest reader, and nothing is lost. Only a participant
// that takes no byte at all for STALLED_READER_TIMEOUT while the others wait on it
// leaves the chat, like one whose connection broke. A pass starts with one wait on
// the live sockets, the console and the accept thread's wake-up, which tells the
// pass whom to receive from; only after a pass in which every participant filled
// its receive do a few passes go straight to their receives. Once no receive of a
// pass was whole the queues go out and the wait may sleep, so an idle chat or one
// that waits on a reader costs no processor time.
#include "chat_server.h"
#include "console_input.h"
#include "terminal.h"

#include <charconv>
#include <cstdio>
#include <cstring>

using terminal::setColour;
using Clock = std::chrono::steady_clock;

namespace {

// Most bytes one receive adds to one queue. A receive of n bytes cut into k pieces
// goes out as at most n + 1 + 3k bytes: each piece gains a two-digit index and a
// colon, and the last one a line feed of its own; k is at most (n + 1) / 2.
constexpr std::size_t MAX_PIECES_PER_RECEIVE = (RELAY_RECEIVE_SIZE + 1) / 2;
constexpr std::size_t RECEIVE_OUTPUT_MAX = RELAY_RECEIVE_SIZE + 1 + 3 * MAX_PIECES_PER_RECEIVE;

// Above this a participant's queue holds the relay. It leaves room under
// SLOT_QUEUE_LIMIT for the receive that crossed it and for one departure notice of
// everybody, so that a queue never refuses a line.
constexpr std::size_t SLOT_QUEUE_HIGH_WATER =
    SLOT_QUEUE_LIMIT - RECEIVE_OUTPUT_MAX - MAX_CLIENTS * LEAVE_NOTICE_MAX_LENGTH;
static_assert(SLOT_QUEUE_HIGH_WATER > SLOT_QUEUE_LIMIT / 2);

// While a pass still finds texts to read, a queue goes out only once it holds this
// much: on loopback every send also runs the receiver's side, so fewer, larger
// sends are what makes a busy chat cheap. Well below the high-water mark.
constexpr std::size_t FLUSH_BATCH_SIZE = 16 * 1024;
static_assert(FLUSH_BATCH_SIZE < SLOT_QUEUE_HIGH_WATER / 4);

// When every participant filled its receive, all of them very likely have more, so
// the next pass receives without asking the wait first; a receive that finds
// nothing counts as not readable. After this many such passes the wait comes
// again, so that the console, the wake-up and sockets with room are looked at.
constexpr int PASSES_WITHOUT_WAIT = 16;

// How long the console's printed lines may wait for the wait to find nothing
// more to do. Far below what a reader notices; far above the few tens of
// microseconds between the texts of a quick exchange, whose relay it would slow.
constexpr int CONSOLE_LINGER_MS = 1;

// How long a participant may take no byte while the others wait on it.
constexpr auto STALLED_READER_TIMEOUT = std::chrono::seconds(30);

// How long the end of the chat waits, in all, for the queued bytes to go out.
constexpr auto FINAL_DELIVERY_TIME = std::chrono::seconds(3);

bool holdsTheRelay(const UserSlot& slot) { return isLive(slot) && slot.outgoing.size() > SLOT_QUEUE_HIGH_WATER; }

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

int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;   // + 1: never wake just before it
}

}  // namespace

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
        dropStalledReaders();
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
            if (noticeDepartureWhileHeld(i)) anyReadable = true;
            continue;
        }
        bool readable = slot.readable;
        slot.readable = false;
        char received[RELAY_RECEIVE_SIZE + 1];
        long length = !readable ? -1
                      : unwaited ? net::receiveNonBlocking(slot.socket, received, RELAY_RECEIVE_SIZE)
                                 : net::receive(slot.socket, received, RELAY_RECEIVE_SIZE);
        if (length >= 0) received[length] = '\0';
        if (length == RELAY_RECEIVE_SIZE) someFull = true;
        else allFull = false;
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
    return {.any = anyReadable, .someFull = someFull, .everyFull = anyReadable && allFull};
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
    std::printf("User #%d (%s) disconnect; num of clients: %d\n", index + 1, shownNicknames[index],
                liveCount() - 1);
    closeSlot(slots[index]);
    char notice[LEAVE_BUFFER_SIZE] = {};
    std::size_t noticeLength = protocol::formatLeaveNotice(notice, sizeof notice, index);
    for (int j = 0; j < participantCount; ++j)
        if (isLive(slots[j])) sendToSlot(j, notice, noticeLength);
    std::fputs("Quit message sended!\n\n", stdout);
}

// Tested before every receive, so that no queue grows past its room under the limit.
bool ChatServer::relayIsHeld() const {
    for (int j = 0; j < participantCount; ++j)
        if (holdsTheRelay(slots[j])) return true;
    return false;
}

// While the relay is held, a participant that has gone and left nothing unread
// leaves at once. One whose last texts are still unread keeps them, and its
// departure behind them, until the relay receives again. True when it left.
bool ChatServer::noticeDepartureWhileHeld(int index) {
    UserSlot& slot = slots[index];
    if (slot.endSeen) return false;
    switch (net::peerState(slot.socket)) {
    case net::PeerState::Open:
        return false;
    case net::PeerState::EndedWithUnread:
        slot.endSeen = true;
        return false;
    case net::PeerState::Ended:
        handleLeave(index);
        return true;
    }
    return false;
}

// A participant that holds the relay and has taken no byte for STALLED_READER_TIMEOUT
// has stopped reading: it leaves like one whose connection broke. Its clock starts
// when it begins to hold the relay and again with every byte it takes.
// The clock is read only while somebody holds the relay: a busy chat would read it
// on every pass for nothing.
void ChatServer::dropStalledReaders() {
    Clock::time_point now{};
    for (int j = 0; j < participantCount; ++j) {
        UserSlot& slot = slots[j];
        if (!holdsTheRelay(slot)) {
            slot.waitedOnSince = Clock::time_point{};
            continue;
        }
        if (now == Clock::time_point{}) now = Clock::now();
        if (slot.waitedOnSince == Clock::time_point{})
            slot.waitedOnSince = now;
        else if (now - slot.waitedOnSince >= STALLED_READER_TIMEOUT)
            handleLeave(j);
    }
}

// A connection after registration gets nothing: it is closed and the accept
// thread goes on with the next one.
void ChatServer::rejectLateConnection() {
    closeConnection(endpoint.pending);
    endpoint.releasePending();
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
}

// Writes what waits in the outgoing queues of more than above bytes as far as the
// sockets take it, without blocking: one send per receiver, two when its bytes wrap
// past the end of its ring. True when anything was written. A failed write is
// dropped: a broken connection shows at its own next receive.
bool ChatServer::flushOutgoing(std::size_t above) {
    bool wrote = false;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        if (!isLive(slot) || slot.outgoing.size() <= above) continue;
        for (int run = 0; run < 2 && !slot.outgoing.empty(); ++run) {
            OutgoingQueue::Run bytes = slot.outgoing.firstRun();
            long result = net::sendNonBlocking(slot.socket, bytes.bytes, bytes.length);
            if (result < 0 && !net::wouldBlock(net::lastError())) {
                slot.outgoing.clear();   // broken: its next receive reports the departure
                break;
            }
            if (result <= 0) break;
            slot.outgoing.consume(static_cast<std::size_t>(result));
            if (holdsTheRelay(slot)) slot.waitedOnSince = Clock::now();   // it took bytes: its clock starts again
            wrote = true;
            if (static_cast<std::size_t>(result) < bytes.length) break;   // the socket is full
        }
    }
    return wrote;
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

// One wait over the live sockets, the console and the accept thread's wake-up, at
// the start of every pass: it marks the participants that have something to read.
// With maySleep it sleeps until a participant sends or can take queued bytes, a key
// is typed, or the accept thread hands over a connection; the console's lines go
// out before it sleeps for longer than CONSOLE_LINGER_MS. While the relay is held,
// texts wait unread: only departures are watched (and not that of a participant
// whose last texts wait, which would wake the wait at once for ever), and the wait
// ends in time for the drop of a stalled reader. *typed: the console has input waiting. False when the wait itself failed,
// after its error line: nothing could be watched any more, and the chat ends.
bool ChatServer::waitForActivity(bool maySleep, bool* typed) {
    bool held = relayIsHeld();
    Clock::time_point firstDrop = Clock::time_point::max();
    net::Watch watches[MAX_CLIENTS + 2];
    int slotOfWatch[MAX_CLIENTS];
    int count = 0;
    for (int i = 0; i < participantCount; ++i) {
        UserSlot& slot = slots[i];
        slot.readable = false;
        if (!isLive(slot)) continue;
        bool write = !slot.outgoing.empty();
        if (held && holdsTheRelay(slot) && slot.waitedOnSince + STALLED_READER_TIMEOUT < firstDrop)
            firstDrop = slot.waitedOnSince + STALLED_READER_TIMEOUT;
        if (held && slot.endSeen && !write) continue;
        slotOfWatch[count] = i;
        watches[count++] = {.descriptor = slot.socket, .read = !held, .write = write, .hangUp = held && !slot.endSeen};
    }
    int slotWatches = count;
    net::Waitable input = console::watchedInput();
    int inputWatch = input != net::NO_WAITABLE ? count : -1;
    if (input != net::NO_WAITABLE) watches[count++] = net::objectWatch(input);
    int wakeupWatch = count;
    watches[count++] = net::objectWatch(endpoint.wakeupDescriptor());
    // Printed lines wait for CONSOLE_LINGER_MS of quiet before they are written:
    // written at once, they would come before the next text of a quick exchange.
    int ready = 0;
    if (!maySleep) {
        ready = net::waitAny(watches, count, 0);
    } else {
        int timeout = held ? millisecondsUntil(firstDrop) : -1;
        bool linger = terminal::outputWaiting() && (timeout < 0 || timeout > CONSOLE_LINGER_MS);
        if (linger) ready = net::waitAny(watches, count, CONSOLE_LINGER_MS);
        if (ready == 0) {
            terminal::flushOutput();
            ready = net::waitAny(watches, count, held ? millisecondsUntil(firstDrop) : -1);
        }
    }
    if (ready < 0) {
        reportWaitError();
        return false;
    }
    if (ready == 0) return true;
    for (int k = 0; k < slotWatches; ++k) slots[slotOfWatch[k]].readable = watches[k].readable;
    // Drained before the hand-off test, so a connection raised after it wakes the next wait.
    if (watches[wakeupWatch].ready) net::drainWakeup(endpoint.wakeupDescriptor());
    *typed = inputWatch >= 0 && watches[inputWatch].ready;
    return true;
}

// The end of the chat: what waits for the live participants is written out, for
// FINAL_DELIVERY_TIME in all; what is left then is dropped, and one line says so.
void ChatServer::deliverOutgoing() {
    Clock::time_point deadline = Clock::now() + FINAL_DELIVERY_TIME;
    for (;;) {
        flushOutgoing();
        net::Watch watches[MAX_CLIENTS];
        int count = 0;
        for (int i = 0; i < participantCount; ++i)
            if (isLive(slots[i]) && !slots[i].outgoing.empty())
                watches[count++] = {.descriptor = slots[i].socket, .write = true};
        if (count == 0) return;
        int left = millisecondsUntil(deadline);
        if (left == 0) break;
        std::fflush(stdout);
        if (net::waitAny(watches, count, left) < 0) {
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
