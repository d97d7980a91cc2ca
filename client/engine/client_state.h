// The client's one state record, and the operations on it that every part of the
// client shares: its start values, its socket, and its release at the end.
//
// The program keeps exactly one ClientState for its whole run (theClientState());
// every operation takes the state it works on, so tests can hold several clients
// in one process. All operations report by return value; none throws.
#pragma once

#include "chat_protocol.h"
#include "chat_record.h"
#include "dialog_port.h"
#include "net.h"
#include "send_queue.h"

#include <atomic>
#include <cstddef>

struct ClientState;
using ClientHook = void (*)(ClientState&);

inline constexpr int SERVER_ADDRESS_SIZE = 152;
// A server address that never answers is given up after about 21 s, as Windows does
// (SYN sent, then retried after 3, 6 and 12 s), not after the minutes Linux retries.
inline constexpr int CONNECT_TIMEOUT_MS = 21000;
// The most one receive of the chat phase takes; a split line waits in a buffer of this size.
inline constexpr int CHUNK_RECEIVE_SIZE = 2499;

struct ClientState {
    int port = 0;                                   // server's TCP port; CHAT_PORT once connecting
    char serverAddress[SERVER_ADDRESS_SIZE] = {};   // dotted IPv4 text or a host name
    // The connection to the server. The login worker creates it and may close it, and
    // the main thread closes it at the end of the run even while a worker still waits
    // for its roster (the user gave up): read and write it only through the socket
    // operations below.
    std::atomic<net::Socket> socket{net::NO_SOCKET};
    ClientHook onSocketsReady = nullptr;   // progress hooks, each appends one line
    ClientHook onAddressResolved = nullptr;
    ClientHook onConnected = nullptr;
    int userCount = 0;                           // participants known, this client included
    NicknameField nicknames[MAX_CLIENTS] = {};   // code page 1251, as on the wire
    int ownIndex = 0;                            // own participant index from the roster
    std::atomic<bool> closed{true};              // no chat running: set by the worker thread,
                                                 // read by the main thread
    DialogPort* dialogWindow = nullptr;          // the login dialog, for the worker's lines
    int connectTimeoutMs = CONNECT_TIMEOUT_MS;   // how long a connect waits for an answer
    std::atomic<bool> socketsStarted{false};     // the socket library is started (by the
                                                 // worker) and not yet released
    // A server whose machine has been silent this long is gone (net::detectDeadPeer).
    int deadPeerLimitMs = net::DEAD_PEER_LIMIT_MS;

    // A server line that TCP split between two receives: the bytes after the last
    // line feed of a chunk, put in front of the next one.
    char partialLine[CHUNK_RECEIVE_SIZE + 1] = {};
    std::size_t partialLength = 0;

    // Texts the socket could not take at once, written as it allows.
    SendQueue pendingTexts;

    // The chat list's times and the transcript of this chat.
    ChatRecord chatRecord;
};

// The process-wide state of the running program.
ClientState& theClientState();

ClientState& initClientState(ClientState& state);

// The state's socket, for every reader and writer on either thread.
inline net::Socket currentSocket(const ClientState& state) { return state.socket.load(); }
inline void setSocket(ClientState& state, net::Socket socket) { state.socket.store(socket); }
// Leaves net::NO_SOCKET behind and returns what was there: only one caller gets to close it.
inline net::Socket takeSocket(ClientState& state) { return state.socket.exchange(net::NO_SOCKET); }

// True when the socket has data, or the end of the connection, waiting.
bool isReadable(const ClientState& state);

// Closes the socket if one is open and releases the socket library if it is still
// started (the entry's release step); safe to call twice.
void closeClientSocket(ClientState& state);
