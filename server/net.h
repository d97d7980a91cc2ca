// Thin layer over BSD sockets for the chat server. Everything above it speaks in
// descriptors and error codes and includes no socket header.
//
// Calls that can fail return -1 and leave the reason in errno; lastError() reads
// it, so that the logic above prints the platform's own codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

inline constexpr int NO_SOCKET = -1;     // descriptor 0 is valid here, so -1 marks "none"
inline constexpr int IP_TEXT_SIZE = 16;  // "255.255.255.255" and a zero

int lastError();

// Error classes that the start failure report explains in words.
bool isAddressInUse(int code);
bool isPermissionDenied(int code);
// The system's own words for an error code.
const char* describeError(int code);

// A TCP stream socket for IPv4, or -1.
int createTcpSocket();

// Binds to 0.0.0.0:port with SO_REUSEADDR, so that a new chat can start at once
// after the last one (Linux still refuses a second listener on the port). 0 or -1.
int bindAnyAddress(int socket, int port);

// 0 or -1.
int startListening(int socket, int backlog);

// The port a bound socket listens on, or -1.
int localPort(int socket);

// What the kernel may hold for one participant that does not read (Linux doubles it).
inline constexpr int PEER_SEND_BUFFER = 64 * 1024;

// Accepts one connection and sets TCP_NODELAY on it: chat lines are small writes
// that Nagle's algorithm and delayed ACKs would otherwise hold back ~40 ms. Its
// send buffer is fixed at PEER_SEND_BUFFER: left to grow, it takes up to 4 MB
// (tcp_wmem) of a reader that has stopped, and its lag would not show in its queue.
// Returns the new descriptor and the peer's IPv4 address (network order), or -1.
int acceptConnection(int listenSocket, std::uint32_t* peerAddress);

// Errors of accept() that concern only the one connection that failed or a signal;
// accept(2) says to treat them like EAGAIN and try again.
bool isTransientAcceptError(int code);

// Errors of accept() for a lack of descriptors or memory: they pass once other
// connections close, so a server pauses briefly and tries again.
bool isResourceShortage(int code);

// Wakes a thread blocked in accept() on the socket: close() alone does not on Linux.
void shutdownListening(int socket);

// 0 or -1. The descriptor is released in either case (close(2) on Linux).
int closeSocket(int socket);

// Reverse look-up of an IPv4 address (a name is required; no numeric fallback).
// Writes at most cap - 1 bytes and a zero; returns false and an empty text when
// no name is known.
bool lookUpHostName(std::uint32_t address, char* out, std::size_t cap);

// Dotted-decimal text of an IPv4 address, zero-terminated within cap.
void formatAddress(std::uint32_t address, char* out, std::size_t cap);

// One recv(): bytes received, 0 when the peer closed the connection, or -1.
long receive(int socket, char* buffer, std::size_t size);

// One send() that may block; never raises SIGPIPE. Bytes sent or -1.
long sendBlocking(int socket, const char* bytes, std::size_t length);

// One send() that never blocks and never raises SIGPIPE. Bytes sent or -1
// (wouldBlock() tells a full socket from a broken one).
long sendNonBlocking(int socket, const char* bytes, std::size_t length);

bool wouldBlock(int code);

// The peer is gone: connection aborted or reset, or (on the send side) a broken pipe.
bool isDisconnect(int code);

// Zero-timeout readiness test: true when data or the end of the connection waits.
// False when nothing waits and when the test itself fails.
bool isReadable(int socket);

enum class PeerState {
    Open,             // nothing shows that the peer has gone
    EndedWithUnread,  // the peer closed or reset the connection, but bytes it sent are still unread
    Ended,            // the peer has gone and nothing is left to read
};

// Zero-timeout test of whether the peer has closed or reset the connection; reads nothing.
PeerState peerState(int socket);

// Reads and drops what has arrived and not been read. close() resets a connection
// that has unread input, and a reset throws away what the kernel still holds for
// the peer; after this the close is an orderly one.
void discardUnread(int socket);

// One descriptor in a blocking wait for several.
struct Watch {
    int descriptor = NO_SOCKET;
    bool read = false;
    bool write = false;
    bool hangUp = false;   // the peer's close, without its data (a read watch sees both)
    bool ready = false;    // out: something happened on it
};

// Blocks until at least one watched descriptor is ready, or at most timeoutMs
// milliseconds (-1: no limit). Returns how many are ready (0 on the time-out), or -1.
int waitAny(Watch* watches, int count, int timeoutMs = -1);

// A wake-up that another thread can give to a blocking waitAny(): an eventfd.
int createWakeup();
void signalWakeup(int wakeup);
void drainWakeup(int wakeup);

}  // namespace net
