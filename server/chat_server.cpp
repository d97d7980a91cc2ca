/*
 * Carries one chat from start-up to shutdown. run() opens the listening endpoint and its accept
 * thread, adds discovery, then hands over to registration, the relay loop and the last delivery
 * before it closes everything. These phases share the slot table, where a participant is live as
 * long as its socket is not NO_SOCKET. A failed start returns early with startFailed set, and
 * exitStatus() looks at nothing else.
 */
#include "chat_server.h"

#include "console_input.h"
#include "terminal.h"
#include "waiting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using terminal::setColour;

namespace {

// The line under "Start server error #N" that says in words what went wrong.
void explainStartError(int code) {
    if (net::isAddressInUse(code))
        std::printf("Port %d is already in use (is another server running?)\n", CHAT_PORT);
    else if (net::isPermissionDenied(code))
        std::printf("No permission to listen on port %d.\n", CHAT_PORT);
    else
        std::printf("%s.\n", net::describeError(code));
}

}   // namespace

// Unsent bytes are dropped here, so whatever must still reach the participant has to be flushed
// before this call.
bool closeSlot(UserSlot& slot) {
    slot.outgoing.clear();
    slot.overflowed = false;
    slot.endSeen = false;
    slot.holding = false;
    slot.socketFull = false;
    return closeConnection(slot);
}

void reportWaitError() {
    // Read first, because the colour change and the printing could overwrite the last error.
    int code = net::lastError();
    setColour(terminal::LIGHT_RED);
    std::printf("Wait error #%d! %s.\n", code, net::describeError(code));
}

ChatServer::ChatServer() {
    std::memset(nicknames, 0, sizeof nicknames);
    std::memset(shownNicknames, 0, sizeof shownNicknames);
}

void ChatServer::run() {
    // Before the first line: from then on the descriptors this thread's waits need are open.
    waiting::prepareWaits();
    setColour(terminal::LIGHT_CYAN);
    endpoint.port = CHAT_PORT;
    endpoint.listenSocket = net::NO_SOCKET;
    endpoint.onSocketsReady = [](ListenEndpoint&) { std::fputs("Sockets are ready!\n", stdout); };
    endpoint.onSocketCreated = [](ListenEndpoint&) { std::fputs("Socket created!\n", stdout); };
    endpoint.onServerCreated = [](ListenEndpoint&) { std::fputs("Server created!\n", stdout); };
    endpoint.onWaiting = [](ListenEndpoint&) { std::fputs("Waiting connection...\n", stdout); };

    int result = endpoint.startEndpoint();
    if (result == 0) result = endpoint.bindAndListen();
    if (result != 0) {
        setColour(terminal::LIGHT_RED);
        // -1 is no system error code, so it gets its own line and never reaches
        // explainStartError().
        if (result == -1) {
            std::fputs("Error! Server on this address exist!\n", stdout);
        } else {
            std::printf("Start server error #%d\n", result);
            explainStartError(result);
        }
        startFailed = true;
        return;
    }
    result = endpoint.startAcceptThread();
    if (result != 0) {
        setColour(terminal::LIGHT_RED);
        std::printf("Start accept thread error #%d\n", result);
        explainStartError(result);
        // The endpoint is already listening by now, so this early return needs the same stop call
        // as a normal shutdown.
        endpoint.stopAcceptThread();
        startFailed = true;
        return;
    }

    // A failure here is not fatal: the chat goes on and can be reached by typed address.
    int discoveryError = openResponder(discovery, CHAT_PORT);
    if (discoveryError != 0) {
        setColour(terminal::LIGHT_RED);
        std::printf("Discovery error #%d! Users must type this server's address.\n", discoveryError);
        setColour(terminal::LIGHT_CYAN);
    } else {
        console::watchWhileReading(
            responderWatch(discovery), [](void* server) { static_cast<ChatServer*>(server)->answerDiscovery(); }, this);
    }

    // Delivery has to come before closeAllSlots(), which empties the queues. A failed registration
    // skips the chat but not the shutdown below.
    if (registerParticipants()) {
        relayLoop();
        deliverOutgoing();
    }

    // The watch holds this object and the responder's descriptors, so it is removed before the
    // responder closes.
    console::watchWhileReading({}, nullptr, nullptr);
    closeResponder(discovery);
    closeAllSlots();
    endpoint.stopAcceptThread();
    int status = endpoint.acceptStatus.load(std::memory_order_acquire);
    if (status == 0) {
        setColour(terminal::LIGHT_GREEN);
        std::fputs("\nQuit successful!\n", stdout);
    } else {
        setColour(terminal::LIGHT_RED);
        std::printf("\nQuited! Error #%d\n", status);
    }
}

protocol::ServerState ChatServer::discoveryState() const {
    using protocol::ServerState;
    // With 3 of 5 taken, Registering yields Waiting, 3, 5. While the count is being asked for,
    // wanted is 0, which takesParticipants() reads as open.
    switch (stage) {
    case Stage::AskingCount:
        return ServerState{ServerState::Waiting, 0, 0, 0};
    case Stage::Registering:
        return ServerState{ServerState::Waiting, takenCount, participantCount, 0};
    case Stage::Chatting:
        break;
    }
    return ServerState{ServerState::Running, 0, 0, liveCount()};
}

void ChatServer::answerDiscovery() { answerRequests(discovery, discoveryState()); }

int ChatServer::exitStatus() const { return startFailed ? EXIT_FAILURE : EXIT_SUCCESS; }

// Unread input is dropped first, so that each close is an orderly one that lets the
// kernel deliver what it still holds for the participant.
void ChatServer::closeAllSlots() {
    for (UserSlot& slot : slots) {
        if (!isLive(slot)) continue;
        net::discardUnread(slot.socket);
        closeSlot(slot);
    }
}

int ChatServer::liveCount() const {
    int live = 0;
    // Departed participants leave gaps: if 1 of 0, 1, 2 is gone, the result is 2. The second bound
    // keeps the index inside the table.
    for (int i = 0; i < participantCount && i < MAX_CLIENTS; ++i)
        if (isLive(slots[i])) ++live;
    return live;
}
