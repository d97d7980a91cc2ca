#include "client_state.h"

#include "net.h"
#include "state_socket.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic_ref<net::Socket> socketRef(const ClientState& state) {
    // The field is a plain handle in the record; atomic_ref needs it writable.
    return std::atomic_ref<net::Socket>(const_cast<net::Socket&>(state.socket));
}

}  // namespace

ClientState& theClientState() {
    static ClientState state;
    return state;
}

ClientState& initClientState(ClientState& state) {
    state.port = 0;
    std::memset(state.serverAddress, 0, sizeof state.serverAddress);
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
    state.socketsStarted = false;
    std::memset(state.partialLine, 0, sizeof state.partialLine);
    state.partialLength = 0;
    sendqueue::clear(state.pendingTexts);
    return state;
}

net::Socket currentSocket(const ClientState& state) { return socketRef(state).load(); }

void setSocket(ClientState& state, net::Socket socket) { socketRef(state).store(socket); }

net::Socket takeSocket(ClientState& state) { return socketRef(state).exchange(net::NO_SOCKET); }

bool isReadable(const ClientState& state) { return net::isReadable(currentSocket(state)); }

void closeClientSocket(ClientState& state) {
    net::Socket socket = takeSocket(state);
    if (socket != net::NO_SOCKET) net::closeSocket(socket);
    if (state.socketsStarted.exchange(false)) net::cleanup();
}
