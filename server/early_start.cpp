// Enter while registration waits: the chat starts with the participants who came
// and sent their nickname, as if the operator had typed their count.
//
// "Those who came" are the connections taken whose NicknameMessage has arrived on
// a connection that is still open. A connection taken whose nickname has not come
// yet (a plain TCP client that has not typed one, or a client whose bytes are
// still on their way) is left out: it is closed like a late connection, and one
// line names it. So is one that closed or broke before its nickname came, and one
// that sent its nickname and has closed since: it would only be in the others'
// rosters to leave at once. The
// participants keep their order of arrival and are numbered from 1 without gaps;
// the "User #%d nickname" lines already printed keep their numbers.
#include "chat_server.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>

using terminal::setColour;

// printedNicknames: the slots before it have had their nickname line and stay as
// they are. True when the chat starts, with participantCount set to its new count.
bool ChatServer::startWithThoseIn(int printedNicknames, int resumeColour) {
    // Nicknames that have come by the time of the Enter are in, even when the wait
    // that would take them in comes only after it.
    waiting::Watch watches[MAX_CLIENTS];
    int slotOfWatch[MAX_CLIENTS];
    int count = watchAwaitedNicknames(watches, slotOfWatch);
    if (count > 0 && waiting::waitAny(watches, count, 0) > 0) receiveReadyNicknames(watches, slotOfWatch, count);

    // Those whose nickname came and who have gone since count as gone.
    for (int k = 0; k < takenCount; ++k)
        if (arrivals[k].state == NicknameArrival::Received && net::peerState(slots[k].socket) != net::PeerState::Open)
            arrivals[k].state = NicknameArrival::Departed;
    int in = 0;
    for (int k = 0; k < takenCount; ++k)
        if (arrivals[k].state == NicknameArrival::Received) ++in;
    if (in < MIN_CLIENTS) {
        setColour(terminal::LIGHT_RED);
        std::printf("Not enough users to start: %d with a nickname, at least %d needed!\n", in, MIN_CLIENTS);
        setColour(resumeColour);
        return false;
    }
    setColour(terminal::YELLOW);
    std::printf("\nStarting with the users connected!\n\n");
    int kept = printedNicknames;
    for (int k = printedNicknames; k < takenCount; ++k) {
        UserSlot& slot = slots[k];
        if (arrivals[k].state != NicknameArrival::Received) {
            char shownHost[SHOWN_NICK_SIZE];
            display.decode(slot.hostName, shownHost, sizeof shownHost);
            setColour(terminal::LIGHT_RED);
            const char* reason = arrivals[k].state == NicknameArrival::Departed ? "disconnected" : "no nickname";
            std::printf("User #%d [%s] IP: %s left out: %s!\n", k + 1, shownHost, slot.ipText, reason);
            closeSlot(slot);
            continue;
        }
        if (kept != k) {
            UserSlot& to = slots[kept];
            to.socket = slot.socket;
            std::memcpy(to.hostName, slot.hostName, sizeof to.hostName);
            std::memcpy(to.ipText, slot.ipText, sizeof to.ipText);
            slot.socket = net::NO_SOCKET;
            std::memcpy(nicknames[kept], nicknames[k], NICK_SIZE);
            std::memset(nicknames[k], 0, NICK_SIZE);
            arrivals[kept] = arrivals[k];
        }
        ++kept;
    }
    for (int k = kept; k < takenCount; ++k) arrivals[k] = NicknameArrival{};
    participantCount = kept;
    takenCount = kept;
    setColour(resumeColour);
    return true;
}
