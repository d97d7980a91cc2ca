// TCP over IPv4 for both chat programs: one set of names over BSD sockets
// (posix/net.cpp) and over Windows Sockets 2 (windows/net.cpp).
//
// Calls that can fail return -1 (or NO_SOCKET) and leave the reason where
// lastError() finds it: errno on POSIX, WSAGetLastError() on Windows. Codes are
// the platform's own, so that the programs print the numbers their users look up.
#pragma once

#include "waiting.h"

#include <cstddef>
#include <cstdint>

namespace net {

// A socket handle: a descriptor on POSIX, a SOCKET on Windows. Both fit.
using Socket = std::intptr_t;
// Descriptor 0 is valid on POSIX, so -1 marks "none" (INVALID_SOCKET on Windows).
inline constexpr Socket NO_SOCKET = -1;

inline constexpr int IP_TEXT_SIZE = 16;   // "255.255.255.255" and a zero

// The socket library: WSAStartup 2.2 on Windows, nothing on POSIX. 0, or the
// library's error code. Every successful startup() is paired with one cleanup().
int startup();
void cleanup();

int lastError();

// The error codes the programs tell apart: on Windows 10004, 10053, 10054, 10060
// and 10061; on POSIX EINTR, ECONNABORTED, ECONNRESET, ETIMEDOUT, ECONNREFUSED.
extern const int INTERRUPTED;
extern const int CONNECTION_ABORTED;
extern const int CONNECTION_RESET;
extern const int TIMED_OUT;
extern const int CONNECTION_REFUSED;
// What a send that would have to wait fails with: EWOULDBLOCK, WSAEWOULDBLOCK (10035).
extern const int WOULD_BLOCK;

// The one disconnect rule: the peer is gone when a receive or send fails with
// connection aborted or reset (on POSIX also a broken pipe, the same event seen
// by a send), or when the system gave up on a peer that no longer answers
// (detectDeadPeer): the connection timed out, or its last tries found the host or
// its network unreachable (on Windows also "network reset" by a keepalive).
bool isDisconnect(int code);

// A full socket: the bytes must wait (a non-blocking send or receive).
bool wouldBlock(int code);

// No server at the address: the connect timed out or was refused.
bool isUnreachable(int code);

// Errors of accept() that concern only the one connection that failed; the next
// accept goes on as usual.
bool isTransientAcceptError(int code);

// Errors of accept() for a lack of descriptors or memory: they pass once other
// connections close, so a server pauses briefly and tries again.
bool isResourceShortage(int code);

// Error classes that a failed start is explained with.
bool isAddressInUse(int code);
bool isPermissionDenied(int code);
// The system's own words for an error code (a static text, never null).
const char* describeError(int code);

// A TCP stream socket for IPv4, not inherited by child processes, or NO_SOCKET.
Socket createTcpSocket();

// Binds to 0.0.0.0:port; a second server on the port is refused on both systems
// with "address in use". On POSIX with SO_REUSEADDR, so that a new chat can start
// at once after the last; on Windows that option would share the port, so not. 0 or -1.
int bindAnyAddress(Socket socket, int port);

// 0 or -1.
int startListening(Socket socket, int backlog);

// The port a bound socket listens on, or -1.
int localPort(Socket socket);

// What the system may hold for one participant that does not read (Linux doubles it).
inline constexpr int PEER_SEND_BUFFER = 64 * 1024;

// Blocks until a connection comes, stop is signalled or timeoutMs milliseconds
// have passed (-1: no limit). A connection is returned with TCP_NODELAY set (chat
// lines are small writes that Nagle's algorithm and delayed ACKs would hold back
// ~40 ms), its send buffer fixed at PEER_SEND_BUFFER
// (left to grow, Linux gives a reader that has stopped up to 4 MB, tcp_wmem, and
// its lag would not show in its queue), and the peer's IPv4 address in network
// order. NO_SOCKET when stop was signalled or the time ran out (lastError() is then
// INTERRUPTED: the caller looks at why) or accept failed for a reason that is not
// transient.
Socket acceptConnection(Socket listenSocket, waiting::Wakeup stop, std::uint32_t* peerAddress, int timeoutMs = -1);

// How long a connection may go without a sign of life from the peer's machine
// before the system gives it up: a Wi-Fi hiccup passes, a machine that left the
// network (no FIN, no RST) is seen gone well within half a minute.
inline constexpr int DEAD_PEER_LIMIT_MS = 20000;

// The limit for this run: LANCHAT_DEAD_PEER_MS when it holds a whole number of
// milliseconds from 1000 to a day (tests shorten it, so that they wait little),
// otherwise DEAD_PEER_LIMIT_MS.
int deadPeerLimitMs();

// Lets the system end the connection once the peer's machine has answered nothing
// for about limitMs, without a byte of the programs' own on the wire: keepalive
// probes after about half of it in silence, and a bound of limitMs on data it does
// not acknowledge (TCP_USER_TIMEOUT on Linux; TCP_MAXRT on Windows, where the system
// has it: not under wine 8). A receive or send then fails with an error
// isDisconnect() knows, and a wait reports the socket readable. A reader that is
// merely slow acknowledges and opens its window now and then, and stays; on Linux
// one whose window stays shut for the whole limit is given up too. 0, or -1 when
// an option could not be set (the others still are).
int detectDeadPeer(Socket socket, int limitMs);

// A blocking TCP connection to an IPv4 address (network order) and port, with
// TCP_NODELAY, or NO_SOCKET.
Socket connectTo(std::uint32_t address, int port);

// Connects an existing socket to address:port, giving up after timeoutMs
// milliseconds with TIMED_OUT (the kernel alone retries its SYN for minutes). The
// socket is back in blocking mode afterwards, with TCP_NODELAY once connected. 0, or
// the error code of the failed connect (a socket that is none gives the system's
// "not a socket" code).
int connectWithTimeout(Socket socket, std::uint32_t address, int port, int timeoutMs);

// Dotted IPv4 text decided the way inet_addr decides it: true and the address in
// network order, or false. "255.255.255.255" gives false, as its value is the one
// that marks "not an address"; such a text is left to lookUpAddress.
bool parseDottedAddress(const char* text, std::uint32_t* address);

// Looks a host name up (IPv4 only) and takes its first address, in network order.
// False when the name has no IPv4 address.
bool lookUpAddress(const char* name, std::uint32_t* address);

// The address of this computer's loopback interface, 127.0.0.1, in network order.
std::uint32_t loopbackAddress();

// 0 or -1. The socket is released in either case.
int closeSocket(Socket socket);

// Closes with a reset instead of an orderly end (SO_LINGER with a zero time): the
// peer's next receive fails with CONNECTION_RESET.
void abortConnection(Socket socket);

// Ends both directions of a connection without releasing the socket: a receive that
// another thread is blocked in on it returns (a close alone would not wake it, and
// the number could be reused while it waits). The socket is closed afterwards. On
// Windows a blocked receive is not promised to wake: only the POSIX programs rely on it.
void shutdownConnection(Socket socket);

// Reverse look-up of an IPv4 address (a name is required; no numeric fallback).
// Writes at most cap - 1 bytes and a zero; false and an empty text when no name is known.
bool lookUpHostName(std::uint32_t address, char* out, std::size_t cap);

// Dotted-decimal text of an IPv4 address, zero-terminated within cap.
void formatAddress(std::uint32_t address, char* out, std::size_t cap);

// One receive (a signal does not cut it short): bytes received, 0 when the peer
// closed the connection, or -1.
long receive(Socket socket, char* buffer, std::size_t size);

// The same without waiting: -1 with wouldBlock() when nothing has arrived. On
// Windows, which has no per-call flag, the socket must be non-blocking already, as
// acceptConnection()'s are.
long receiveNonBlocking(Socket socket, char* buffer, std::size_t size);

// Sends all bytes unless the connection fails, waiting while the socket is full;
// never raises SIGPIPE. Bytes sent (length), or -1.
long sendBlocking(Socket socket, const char* bytes, std::size_t length);

// One send that never waits and never raises SIGPIPE, whatever the socket's mode
// (a connected client's is blocking): bytes sent or -1 (wouldBlock() tells a full
// socket from a broken one). POSIX has a per-call flag for it; Windows has none, so
// there the socket is put into non-blocking mode first (which an accepted or a
// WSAAsyncSelect'ed socket already is).
long sendWithoutWaiting(Socket socket, const char* bytes, std::size_t length);

// Bytes in several places that go out as one stream, in order.
struct SendPiece {
    const char* bytes;
    std::size_t length;
};
inline constexpr int MAX_SEND_PIECES = 4;

// The same for up to MAX_SEND_PIECES pieces in one call (sendmsg, WSASend): bytes
// sent, the first pieces whole and the last one perhaps in part, or -1. On Windows
// the socket must be non-blocking already, as acceptConnection()'s are.
long sendPiecesWithoutWaiting(Socket socket, const SendPiece* pieces, int count);

// Zero-timeout readiness test: true when data or the end of the connection waits
// (a pending error too: the receive reports it). False when nothing waits, for
// NO_SOCKET or a handle that is no socket, and when the test itself fails.
bool isReadable(Socket socket);

enum class PeerState {
    Open,              // nothing shows that the peer has gone
    EndedWithUnread,   // the peer closed or reset the connection, but bytes it sent are still unread
    Ended,             // the peer has gone and nothing is left to read
};

// Zero-timeout test of whether the peer has closed or reset the connection; reads
// nothing. Windows cannot see an end behind unread bytes: Open until they are read.
PeerState peerState(Socket socket);

// Reads and drops what has arrived and not been read. A close resets a connection
// that has unread input, and a reset throws away what the system still holds for
// the peer; after this the close is an orderly one.
void discardUnread(Socket socket);

// ---- Datagrams: finding the server on the local network ----

// 255.255.255.255: every host of the sender's own network segment.
inline constexpr std::uint32_t LIMITED_BROADCAST = 0xFFFFFFFFu;
// The most interface broadcast addresses interfaceBroadcastAddresses() reports.
inline constexpr int MAX_BROADCAST_ADDRESSES = 16;

// A UDP socket for IPv4, non-blocking and not inherited by child processes, or
// NO_SOCKET. On Windows an ICMP "port unreachable" for an earlier send does not
// make the next receive fail (as it would by default, with a "connection reset").
Socket createUdpSocket();

// Lets the socket send to broadcast addresses. 0 or -1.
int enableBroadcast(Socket socket);

// Binds a UDP socket to 0.0.0.0:port for itself alone: a second program on the
// port is refused with "address in use" on both systems. 0 or -1.
int bindDatagramPort(Socket socket, int port);

// One datagram to address:port (network order address). Bytes sent, or -1; a
// datagram a full socket cannot take is dropped, as datagrams may be.
long sendDatagram(Socket socket, const char* bytes, std::size_t length, std::uint32_t address, int port);

// One waiting datagram, without waiting: its length and the sender's address
// (network order) and port. A datagram longer than size is cut to size and
// reported with a length larger than size. -1 with wouldBlock() when none waits;
// other errors (on Windows a "connection reset" too) concern one datagram only.
long receiveDatagram(Socket socket, char* buffer, std::size_t size, std::uint32_t* fromAddress, int* fromPort);

// The broadcast addresses (network order) of the IPv4 interfaces that are up and
// can broadcast, loopback left out, each once, at most cap of them (getifaddrs;
// GetAdaptersAddresses on Windows). Returns how many were written.
int interfaceBroadcastAddresses(std::uint32_t* out, int cap);

}   // namespace net
