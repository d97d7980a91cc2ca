// Finding the server while the login dialog is open: a request broadcast on every
// IPv4 network of this computer, asked again and again until the login starts (at
// once, then at growing intervals up to DISCOVERY_REPEAT_MAX_MS), so that a Server
// started after the Client is found within a few seconds. The dialog's own event
// loop watches the socket (a socket notifier, WSAAsyncSelect) and the time of the
// next request; nothing here blocks or needs a thread.
//
// The information list, shown at once, says that the search goes on ("Поиск сервера
// в сети…") until a server answers; each server heard then has one line, the first
// in that line's place, and the line is rewritten when the server's state changes.
// The first server heard that takes participants is the one chosen: the dialog puts
// its address into the address control, unless the user has typed one or has
// started the login. A server whose chat runs, or whose count is full, is listed
// only (a connection to it would be turned away) until it takes participants.
#pragma once

#include "chat_protocol.h"
#include "dialog_port.h"
#include "discovery.h"
#include "net.h"

#include <cstdint>

// The wait before the second request; each further one waits twice as long, up to
// DISCOVERY_REPEAT_MAX_MS: a server that starts later is heard within that and the
// answer's way back, and the Server's 4 answers a second per asker are never passed.
inline constexpr int DISCOVERY_FIRST_REPEAT_MS = 250;
inline constexpr int DISCOVERY_REPEAT_MAX_MS = 3000;
inline constexpr int MAX_FOUND_SERVERS = 8;

struct FoundServer {
    std::uint32_t address = 0;   // network order
    protocol::ServerState state;
    int row = 0;   // its line in the information list
};

struct ServerDiscovery {
    net::Socket socket = net::NO_SOCKET;
    int port = CHAT_PORT;                   // asked on, and the port answers must come from
    bool socketsStarted = false;            // the socket library is held for the socket
    FoundServer found[MAX_FOUND_SERVERS];   // in the order they answered
    int foundCount = 0;
    int chosen = -1;             // index into found of the chosen server, or -1
    int requestsSent = 0;        // requests that went out, the first included
    bool searchShown = false;    // the information list's first line says the search goes on
    std::uint32_t alsoAsk = 0;   // asked besides the broadcasts (network order), or 0
};

// Opens the socket and sends the request to every interface's broadcast address
// and to 255.255.255.255, and to the alsoAsk address (network order; tests ask
// 127.0.0.1, where a network of their own has no broadcast). A request that cannot
// go out yet (no network is up: the Wi-Fi still connects) is no failure: the next
// ones ask the networks up by then. False when the socket cannot be made.
bool startDiscovery(ServerDiscovery& discovery, int port = CHAT_PORT, std::uint32_t alsoAsk = 0);

// The program's discovery: on CHAT_PORT, broadcasts only.
bool startDiscoveryOnChatPort(ServerDiscovery& discovery);

// Shows the information list with the line that says the search goes on, unless a
// server has answered already.
void showSearch(ServerDiscovery& discovery, DialogPort* dialog);

// Sends the request again, as startDiscovery did. False when none could go out
// this time (the discovery goes on: a network may come up).
bool askAgain(ServerDiscovery& discovery);

// Milliseconds from the latest request to the next one.
int nextRequestDelayMs(const ServerDiscovery& discovery);

// Takes in every datagram that waits, without blocking. A server heard for the
// first time gets its line in `dialog`'s information list, and one whose state has
// changed its line rewritten. True when this call chose a server: *chosenAddress
// (network order) is then its address.
bool takeAnswers(ServerDiscovery& discovery, DialogPort* dialog, std::uint32_t* chosenAddress);

// Closes the socket and releases the socket library; safe to call twice.
void stopDiscovery(ServerDiscovery& discovery);
