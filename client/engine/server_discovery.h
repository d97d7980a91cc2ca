// Finding the server while the login dialog is open: one request broadcast on
// every IPv4 network of this computer, and the answers that come back within
// DISCOVERY_WINDOW_MS. The dialog's own event loop watches the socket (a socket
// notifier, WSAAsyncSelect) and the time; nothing here blocks or needs a thread.
//
// Each server heard gets one line in the login dialog's information list, which
// is shown then. The first server heard that still takes participants is the one
// chosen: the dialog puts its address into the address control, unless the user
// has typed one or has started the login. A server whose chat runs, or whose
// count is full, is listed only: a connection to it would be turned away.
#pragma once

#include "chat_protocol.h"
#include "dialog_port.h"
#include "discovery.h"
#include "net.h"

#include <cstdint>

// How long the dialog listens for answers after the request went out.
inline constexpr int DISCOVERY_WINDOW_MS = 1000;
inline constexpr int MAX_FOUND_SERVERS = 8;

struct FoundServer {
    std::uint32_t address = 0;   // network order
    protocol::ServerState state;
};

struct ServerDiscovery {
    net::Socket socket = net::NO_SOCKET;
    int port = CHAT_PORT;                   // asked on, and the port answers must come from
    bool socketsStarted = false;            // the socket library is held for the socket
    FoundServer found[MAX_FOUND_SERVERS];   // in the order they answered
    int foundCount = 0;
    int chosen = -1;   // index into found of the chosen server, or -1
};

// Opens the socket and sends the request to every interface's broadcast address
// and to 255.255.255.255, and to the alsoAsk addresses (network order; tests ask
// 127.0.0.1, where a network of their own has no broadcast). False when no request
// could go out: there is nothing to listen for, and the discovery is stopped again.
bool startDiscovery(ServerDiscovery& discovery, int port = CHAT_PORT, std::uint32_t alsoAsk = 0);

// The program's discovery: on CHAT_PORT, broadcasts only.
bool startDiscoveryOnChatPort(ServerDiscovery& discovery);

// Takes in every datagram that waits, without blocking. A server heard for the
// first time gets its line in `dialog`'s information list. True when this call
// chose a server: *chosenAddress (network order) is then its address.
bool takeAnswers(ServerDiscovery& discovery, DialogPort* dialog, std::uint32_t* chosenAddress);

// Closes the socket and releases the socket library; safe to call twice.
void stopDiscovery(ServerDiscovery& discovery);
