// The client's one state record and the operations of login and chat over it.
//
// The program keeps exactly one ClientState for its whole run (theClientState());
// every operation takes the state it works on, so tests can hold several clients
// in one process. All operations report by return value; none throws.
#pragma once

#include "chat_protocol.h"
#include "dialog_port.h"
#include "net.h"
#include "send_queue.h"

#include <atomic>
#include <cstddef>

struct ClientState;
using ClientHook = void (*)(ClientState&);

inline constexpr int SERVER_ADDRESS_SIZE = 152;
inline constexpr int ADDRESS_TEXT_SIZE = 150;
// A server address that never answers is given up after about 21 s, as Windows does
// (SYN sent, then retried after 3, 6 and 12 s), not after the minutes Linux retries.
inline constexpr int CONNECT_TIMEOUT_MS = 21000;

struct ClientState {
    int port = 0;                                  // server's TCP port; CHAT_PORT once connecting
    char serverAddress[SERVER_ADDRESS_SIZE] = {};  // dotted IPv4 text or a host name
    net::Socket socket = net::NO_SOCKET;           // the connection to the server
    ClientHook onSocketsReady = nullptr;           // progress hooks, each appends one line
    ClientHook onAddressResolved = nullptr;
    ClientHook onConnected = nullptr;
    int userCount = 0;                             // participants known, this client included
    NicknameField nicknames[MAX_CLIENTS] = {};     // code page 1251, as on the wire
    int ownIndex = 0;                              // own participant index from the roster
    std::atomic<bool> closed{true};                // no chat running: set by the worker thread,
                                                   // read by the main thread
    DialogPort* dialogWindow = nullptr;            // the login dialog, for the worker's lines
    int connectTimeoutMs = CONNECT_TIMEOUT_MS;     // how long a connect waits for an answer
    std::atomic<bool> socketsStarted{false};       // the socket library is started (by the
                                                   // worker) and not yet released

    // A server line that TCP split between two receives: the bytes after the last
    // line feed of a chunk, put in front of the next one.
    char partialLine[CHUNK_RECEIVE_SIZE + 1] = {};
    std::size_t partialLength = 0;

    // Texts the socket could not take at once, written as it allows.
    SendQueue pendingTexts;
};

struct LoginRequest {
    char nickname[NICK_SIZE] = {};           // code page 1251, at most 49 bytes
    char addressText[ADDRESS_TEXT_SIZE] = {};// dotted IPv4, or empty for this computer
    DialogPort* dialog = nullptr;            // the login dialog
};

// The process-wide state of the running program.
ClientState& theClientState();

ClientState& initClientState(ClientState& state);

// Thread routine of the login: connect, register, fill the table, set `closed`.
int ConnectionWorker(ClientState& state, LoginRequest& request);

bool connectAndRegister(ClientState& state, char* address, const char* nickname, DialogPort* dialog);
int startSockets(ClientState& state);
int connectToServer(ClientState& state);
bool registerNickname(ClientState& state, const char* nickname);
bool isReadable(const ClientState& state);

// Chat traffic; `chatWindow` is the chat dialog. `text` is code page 1251.
// sendChatText never waits: what the socket cannot take at once waits in
// pendingTexts, and the chat dialog calls sendPendingTexts whenever the socket can
// take more, for as long as hasPendingTexts says so.
void sendChatText(ClientState& state, const char* text, DialogPort* chatWindow);
void sendPendingTexts(ClientState& state, DialogPort* chatWindow);
bool hasPendingTexts(const ClientState& state);
void pollAndReceive(ClientState& state, DialogPort* chatWindow);
void dispatchChunk(ClientState& state, DialogPort* chatWindow, const char* chunk);

// Closes the socket if one is open and releases the socket library if it is still
// started (the entry's release step); safe to call twice.
void closeClientSocket(ClientState& state);
