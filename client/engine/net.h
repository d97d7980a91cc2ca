// The client's thin layer over the system's sockets: one TCP connection over IPv4.
// BSD sockets (net.cpp) or Windows Sockets 2 (net_winsock.cpp), chosen by the build.
//
// Every call reports by return value; where a call fails, *error receives the
// system's error code (errno, or WSAGetLastError on Windows), which is also the
// number the client shows in its error lines. Handles are plain ints, NO_SOCKET
// (-1) when there is none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// An IPv4 address in network byte order, as it goes into a socket address.
struct Ipv4Address {
    std::uint32_t networkOrder = 0;
};

// Starts the socket library (Windows Sockets 2.2; BSD sockets need none). Returns 0,
// or the library's error code. Each successful start is ended by one stopLibrary.
int startLibrary();
void stopLibrary();

// Creates a TCP socket over IPv4 with Nagle's algorithm off: chat lines are small
// interactive writes that would otherwise wait for the peer's delayed ACK.
// Returns the descriptor, or -1 with *error set.
int createTcpSocket(int* error);

// Closes a descriptor; -1 is ignored. Failures are of no use to the caller.
void closeSocket(int socket);

// Decides dotted IPv4 text the way inet_addr does: true and *address for dotted
// text, false for anything else. "255.255.255.255" gives false, because its value
// is the one that marks "not an address"; such a text goes to the name look-up.
bool parseDottedIPv4(const char* text, Ipv4Address* address);

// Looks a host name up (getaddrinfo, IPv4 only) and takes its first address.
// Returns true when the name has an IPv4 address.
bool lookUpIPv4(const char* name, Ipv4Address* address);

// Connects to address:port, giving up after timeoutMs milliseconds with ETIMEDOUT
// or WSAETIMEDOUT (the kernel alone would retry its SYN for over two minutes). The
// socket is back in blocking mode afterwards. Returns 0, or the error code of the
// failed connect.
int connectTo(int socket, Ipv4Address address, std::uint16_t port, int timeoutMs);

// One send of count bytes; never raises SIGPIPE. Returns the bytes sent, or -1
// with *error set.
long sendBytes(int socket, const char* bytes, std::size_t count, int* error);

// The same, but never waits for room in the socket's buffer: a send that would wait
// fails with an error for which wouldBlock() is true. The chat window sends this
// way, so a server that has stopped reading cannot freeze it. (On Windows the
// socket is put in non-blocking mode instead, and WSAEWOULDBLOCK takes the place.)
long sendWithoutWaiting(int socket, const char* bytes, std::size_t count, int* error);
bool wouldBlock(int error);
// The code of such a send (EWOULDBLOCK, WSAEWOULDBLOCK), for a text that cannot wait.
int wouldBlockError();

// One receive of at most cap bytes. Returns the bytes received, 0 when the peer
// closed the connection, or -1 with *error set.
long receiveBytes(int socket, char* buffer, std::size_t cap, int* error);

// True when a receive would not block: data, or the end of the connection, is
// waiting. Zero timeout; an error of the test itself gives false.
bool isReadable(int socket);

// The peer is gone: the connection was aborted or reset (and, on a send, the
// write side is already shut because the peer reset it).
bool isBrokenOnReceive(int error);
bool isBrokenOnSend(int error);

// The server is not there: the connect timed out or was refused.
bool isUnreachable(int error);

}  // namespace net
