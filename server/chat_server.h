// The chat server's one state record and the operations of its run: start-up,
// registration, the relay loop and shutdown.
#pragma once

#include "buffer_sizes.h"
#include "chat_protocol.h"
#include "codepage.h"
#include "discovery_responder.h"
#include "listen_endpoint.h"
#include "outgoing_queue.h"
#include "terminal.h"

#include <chrono>
#include <cstddef>

// Bytes from participants are shown in the terminal's character set, in buffers
// of their own large enough for the widest form of every byte.
inline constexpr int SHOWN_NICK_SIZE = NICK_MAX_LENGTH * codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE + 1;
inline constexpr int SHOWN_TEXT_SIZE = RELAY_RECEIVE_SIZE * codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE + 1;

// One participant's connection.
struct UserSlot : PeerConnection {
    OutgoingQueue outgoing;    // what the socket could not take yet, in order
    bool overflowed = false;   // outgoing would have passed its limit: the participant is dropped
    bool endSeen = false;      // gone with texts still unread, seen while the relay was held
    bool readable = false;     // the pass's wait saw data or the end of the connection waiting
    bool holding = false;      // its queue holds the relay (delivery.h)
    bool socketFull = false;   // took less than it was offered: sent to again once a wait sees room
    std::chrono::steady_clock::time_point holdingSince{};   // when it began to hold it
};

// How long one participant may hold the relay, counted from the moment it starts
// to, before it is handled as a departure: long enough for a laptop's hiccup, short
// enough that a frozen or hostile reader stops the chat only for a moment.
inline constexpr std::chrono::milliseconds HOLD_LIMIT{5000};

inline bool isLive(const UserSlot& slot) { return slot.socket != net::NO_SOCKET; }

// Closes a participant's connection and forgets what was waiting for it.
bool closeSlot(UserSlot& slot);

// The line of a wait that failed: the server can no longer watch its participants,
// so the phase that waited ends rather than test them without pause.
void reportWaitError();

struct ChatServer {
    UserSlot slots[MAX_CLIENTS];            // by participant index; only the first participantCount are used
    NicknameField nicknames[MAX_CLIENTS];   // as received (code page 1251), zero-terminated
    char shownNicknames[MAX_CLIENTS][SHOWN_NICK_SIZE];   // console form, filled once the rosters are out
    ListenEndpoint endpoint;
    int participantCount = 0;                           // N, typed by the operator
    int givenParticipantCount = 0;                      // N from the command line (in range), or 0: ask
    std::chrono::milliseconds holdLimit = HOLD_LIMIT;   // tests shorten it (LANCHAT_HOLD_LIMIT_MS)
    int deadPeerLimitMs = net::DEAD_PEER_LIMIT_MS;      // tests shorten it (LANCHAT_DEAD_PEER_MS)
    bool startFailed = false;                           // socket, bind or listen failed: nothing ran
    // wire bytes -> terminal; terminal::install() has chosen the character set
    codepage::WireDecoder display{terminal::shownCharset(), codepage::Controls::CaretNotation};

    // Finding the server (discovery_responder.h): what it answers, from the count
    // prompt to the end of the chat.
    DiscoveryResponder discovery;
    enum class Stage { AskingCount, Registering, Chatting } stage = Stage::AskingCount;
    // Registration: the connections taken so far, and what came of each one's
    // NicknameMessage. Nicknames are taken in as they come, from the moment a
    // connection is taken, so that Enter can start the chat with those who sent one.
    struct NicknameArrival {
        // Departed: received, and the connection closed before the chat could start.
        enum State { Awaited, Received, Closed, Failed, Departed } state = Awaited;
        int error = 0;   // Failed: the receive's error code
    };
    int takenCount = 0;
    NicknameArrival arrivals[MAX_CLIENTS];

    ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // The whole run: start-up, registration, chat, shutdown and the final status line.
    void run();
    // The process's exit status after run(): non-zero only when the server could not start.
    int exitStatus() const;
    // True when every participant has its roster; false after printing why not.
    bool registerParticipants();
    // Runs the chat until fewer than two participants are left or Esc; always false.
    bool relayLoop();
    // Writes what still waits for the live participants, for a few seconds at most.
    void deliverOutgoing();
    void closeAllSlots();

private:
    // Registration, phase by phase.
    bool readParticipantCount();
    bool takeConnections();
    bool collectNicknames();
    bool sendRosters();
    // Registration's one wait (registration.cpp) and Enter's start with those who
    // came (early_start.cpp).
    enum class Waited { Ready, Esc, Start, Failed };
    Waited waitInRegistration(const waiting::Watch* watch, int printedNicknames, int resumeColour);
    int watchAwaitedNicknames(waiting::Watch* watches, int* slotOfWatch) const;
    bool receiveReadyNicknames(const waiting::Watch* watches, const int* slotOfWatch, int count);
    void receiveEarlyNickname(int index);
    bool startWithThoseIn(int printedNicknames, int resumeColour);
    // The state discovery answers with, and the answering.
    protocol::ServerState discoveryState() const;
    void answerDiscovery();

    // The relay loop's steps.
    struct PassReceives {
        bool someFull = false;    // some receive was whole: its sender very likely has more
        bool everyFull = false;   // every participant still live gave a whole receive
    };
    PassReceives relayPass(bool unwaited);
    void handleReceived(int index, char* received, long length);
    void handleText(int index, const char* text, long length);
    void handleLeave(int index);
    void rejectLateConnection();
    bool waitForActivity(bool maySleep, bool* typed);

    // Delivery (delivery.cpp): sending to participants without ever blocking on one
    // of them, and the hold of the relay by those that do not take what they are sent.
    void sendToSlot(int index, const char* bytes, std::size_t length);
    void flushOutgoing(std::size_t above = 0);
    void dropOverflowedSlots();
    bool relayIsHeld() const;
    void noticeDepartureWhileHeld(int index);
    void dropRelayHolders();
    std::chrono::steady_clock::time_point firstHolderDrop() const;

    int liveCount() const;
};
