// The few socket calls the test kit makes, over BSD sockets (posix/) or Windows
// Sockets (windows/). They are the kit's own, not the programs' socket layer: a
// fault in that layer must not hide itself in the tests that look for it.
//
// TCP over IPv4 on 127.0.0.1 only. A socket is an int (a SOCKET fits one in
// practice), NONE when there is none. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace test_socket {

inline constexpr int NONE = -1;

// A TCP socket (the library started first, where the system has one), or NONE.
// POSIX child processes do not inherit it.
int open();

// Binds to 127.0.0.1:port (0: any free port). An exclusive socket is the port's
// only owner and may take it while an earlier connection on it still waits in
// TIME_WAIT: SO_REUSEADDR on POSIX; on Windows that option would share the port, so
// SO_EXCLUSIVEADDRUSE there.
bool bindLoopback(int socket, int port, bool exclusive = false);
bool listenOn(int socket, int backlog);
// The port a bound socket holds, or -1.
int boundPort(int socket);
// One waiting connection, or NONE.
int acceptOne(int listener);
bool connectLoopback(int socket, int port);

// Bytes received, 0 at the end of the stream, -1 on an error (a reset too).
long receiveSome(int socket, char* buffer, std::size_t size);
// One send that never raises SIGPIPE: bytes sent, or -1.
long sendSome(int socket, const char* bytes, std::size_t size);

// True when the socket became readable (data, the end, an error) or writable in time.
bool waitReadable(int socket, std::chrono::milliseconds limit);
bool waitWritable(int socket, std::chrono::milliseconds limit);

void setReceiveBuffer(int socket, int bytes);
void setSendBuffer(int socket, int bytes);

// Bytes sent (and the end of sending, after shutdownSending) that the other side
// has not acknowledged yet, that is, not yet in its receive queue; -1 when the
// system does not tell.
long unacknowledgedBytes(int socket);
// Sends the end of the stream (FIN) and goes on receiving.
void shutdownSending(int socket);

void close(int socket);
// Closes with a reset (RST) instead of an orderly end: SO_LINGER with a zero time.
void reset(int socket);

// UDP on 127.0.0.1, for the discovery datagrams: a socket on a free port, one
// datagram to a port, and one datagram received within limit (its length, or -1
// when none came; *fromPort is the sender's).
int openUdp();
long sendDatagram(int socket, const std::string& bytes, int port);
long receiveDatagram(int socket, char* buffer, std::size_t size, std::chrono::milliseconds limit, int* fromPort);

// The name the resolver gives 127.0.0.1 (what a server shows for a local peer), or
// "" when it has none. Usually "localhost", but a test must not depend on the
// machine's hosts file.
std::string loopbackName();

}   // namespace test_socket
