/*
 * Holds the program's one client record, sets a record to its start values and releases its
 * network resources.
 */
#include "client_state.h"

#include "net.h"

#include <cstring>

ClientState& theClientState() {
    static ClientState state;
    return state;
}

ClientState& initClientState(ClientState& state) {
    state.port = 0;
    std::memset(state.serverAddress, 0, sizeof state.serverAddress);
    // Overwrites the handle without closing it, so a state with an open connection has to go
    // through closeClientSocket first.
    setSocket(state, net::NO_SOCKET);
    state.onSocketsReady = nullptr;
    state.onAddressResolved = nullptr;
    state.onConnected = nullptr;
    state.userCount = 0;
    std::memset(state.nicknames, 0, sizeof state.nicknames);
    state.ownIndex = 0;
    state.closed = true;
    state.dialogWindow = nullptr;
    state.connectTimeoutMs = CONNECT_TIMEOUT_MS;
    state.deadPeerLimitMs = net::deadPeerLimitMs();   // tests shorten it (LANCHAT_DEAD_PEER_MS)
    state.socketsStarted = false;
    std::memset(state.partialLine, 0, sizeof state.partialLine);
    state.partialLength = 0;
    sendqueue::clear(state.pendingTexts);
    endTranscript(state);
    state.chatRecord.clock = clock_time::localTimeNow;
    return state;
}

bool isReadable(const ClientState& state) { return net::isReadable(currentSocket(state)); }

void closeClientSocket(ClientState& state) {
    net::Socket socket = takeSocket(state);
    if (socket != net::NO_SOCKET) net::closeSocket(socket);
    // The exchange returns true to one caller only, so the library is released once per start even
    // if two threads arrive here, and after this caller has closed its socket.
    if (state.socketsStarted.exchange(false)) net::cleanup();
}
