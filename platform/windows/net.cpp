#include "keepalive_times.h"
#include "net.h"
#include "socket_address.h"
#include "socket_api.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace net {

const int INTERRUPTED = WSAEINTR;
const int CONNECTION_ABORTED = WSAECONNABORTED;
const int CONNECTION_RESET = WSAECONNRESET;
const int TIMED_OUT = WSAETIMEDOUT;
const int CONNECTION_REFUSED = WSAECONNREFUSED;
const int WOULD_BLOCK = WSAEWOULDBLOCK;

namespace {

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

int sendLength(std::size_t length) { return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length); }

// Blocks until the socket can take more bytes; false when the wait itself failed.
bool waitWritable(SOCKET socket) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    fd_set failed = writable;
    return ::select(0, nullptr, &writable, &failed, nullptr) > 0;
}

void setNoDelay(SOCKET connection) {
    BOOL on = TRUE;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

bool setBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// Waits for a connect under way to end: 0 once connected, WSAETIMEDOUT when the
// time is up, or the connect's own error. Windows tells a failed connect in the
// exception set, a made one in the write set.
int waitForConnect(SOCKET connection, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(connection, &writable);
    FD_SET(connection, &failed);
    timeval wait{timeoutMs / 1000, timeoutMs % 1000 * 1000};
    int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    if (FD_ISSET(connection, &writable)) return 0;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(connection, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return ::WSAGetLastError();
    return error;
}

}   // namespace

int startup() {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
}

void cleanup() { ::WSACleanup(); }

int lastError() { return ::WSAGetLastError(); }

// A keepalive that found the peer gone ends the connection with "network reset";
// a retransmission given up (TCP_MAXRT), with "timed out" or "aborted"; wine passes
// on what Linux reports, "timed out" or an unreachable host or network.
bool isDisconnect(int code) {
    switch (code) {
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENETRESET:
    case WSAETIMEDOUT:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAENETDOWN:
        return true;
    default:
        return false;
    }
}

bool wouldBlock(int code) { return code == WSAEWOULDBLOCK || code == WSAEINTR; }

bool isUnreachable(int code) { return code == WSAETIMEDOUT || code == WSAECONNREFUSED; }

bool isTransientAcceptError(int code) {
    switch (code) {
    case WSAEWOULDBLOCK:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETDOWN:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool isResourceShortage(int code) { return code == WSAEMFILE || code == WSAENOBUFS; }

bool isAddressInUse(int code) { return code == WSAEADDRINUSE; }

bool isPermissionDenied(int code) { return code == WSAEACCES; }

const char* describeError(int code) {
    // One buffer: the words are printed before the next error is described.
    static char words[256];
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words,
                                    sizeof words, nullptr);
    while (length > 0 && (words[length - 1] == '\n' || words[length - 1] == '\r' || words[length - 1] == '.'))
        words[--length] = '\0';
    if (length == 0) std::snprintf(words, sizeof words, "%s", "Unknown error");
    return words;
}

Socket createTcpSocket() {
    SOCKET created = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return created == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(created);
}

// A plain bind, as Windows servers bind by default: a second server on the port
// gets WSAEADDRINUSE. SO_EXCLUSIVEADDRUSE would turn that into WSAEACCES (which
// reads as a permission problem), and since Windows Server 2003 a port already
// bound cannot be taken over by another user's SO_REUSEADDR anyway.
int bindAnyAddress(Socket socket, int port) {
    sockaddr_in address = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(handle(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

int startListening(Socket socket, int backlog) { return ::listen(handle(socket), backlog) == 0 ? 0 : -1; }

int localPort(Socket socket) {
    sockaddr_in address;
    int length = sizeof address;
    if (::getsockname(handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// The accept is tried again after this long even without FD_ACCEPT: under wine a
// connection that comes as the previous accept returns can go unannounced, and it
// would wait in the listen queue until the next one came. The test
// EveryLateConnectionOfABurstIsTurnedAway shows it: without the recheck about one run
// in four had a late connection of its first burst left open. Some microseconds a
// second while nobody connects.
constexpr DWORD ACCEPT_RECHECK_MS = 1000;

// The listening socket is put into event mode for the wait, so that a stop can end
// it without closing the socket under the accept thread.
Socket acceptConnection(Socket listenSocket, waiting::Wakeup stop, std::uint32_t* peerAddress, int timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    WSAEVENT arrived = ::WSACreateEvent();
    if (arrived == WSA_INVALID_EVENT) return NO_SOCKET;
    Socket result = NO_SOCKET;
    int error = 0;
    if (::WSAEventSelect(handle(listenSocket), arrived, FD_ACCEPT) != 0) {
        error = ::WSAGetLastError();
    } else {
        for (;;) {
            // The stop is looked at before every accept, so that a stream of
            // connections cannot keep the thread from stopping.
            if (::WaitForSingleObject(reinterpret_cast<HANDLE>(stop), 0) == WAIT_OBJECT_0) {
                error = WSAEINTR;
                break;
            }
            sockaddr_in address;
            int length = sizeof address;
            std::memset(&address, 0, sizeof address);
            SOCKET connection = ::accept(handle(listenSocket), reinterpret_cast<sockaddr*>(&address), &length);
            if (connection != INVALID_SOCKET) {
                // A new socket inherits the event selection; it is waited on by the
                // relay's own waits and stays non-blocking, as every socket the
                // programs wait on with WSAEventSelect must be.
                ::WSAEventSelect(connection, nullptr, 0);
                u_long nonBlocking = 1;
                ::ioctlsocket(connection, FIONBIO, &nonBlocking);
                BOOL on = TRUE;
                ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
                int sendBuffer = PEER_SEND_BUFFER;
                ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer),
                             sizeof sendBuffer);
                *peerAddress = address.sin_addr.s_addr;
                result = static_cast<Socket>(connection);
                break;
            }
            error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK) break;
            DWORD wait = ACCEPT_RECHECK_MS;
            if (timeoutMs >= 0) {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= deadline) {
                    error = WSAEINTR;
                    break;
                }
                if (deadline - now < wait) wait = static_cast<DWORD>(deadline - now);
            }
            HANDLE objects[2] = {arrived, reinterpret_cast<HANDLE>(stop)};
            DWORD waited = ::WaitForMultipleObjects(2, objects, FALSE, wait);
            if (waited == WAIT_OBJECT_0 + 1) {
                error = WSAEINTR;
                break;
            }
            if (waited == WAIT_TIMEOUT) continue;
            if (waited != WAIT_OBJECT_0) {
                error = static_cast<int>(::GetLastError());
                break;
            }
            ::WSAResetEvent(arrived);
        }
        ::WSAEventSelect(handle(listenSocket), nullptr, 0);
    }
    ::WSACloseEvent(arrived);
    if (result == NO_SOCKET) ::WSASetLastError(error);
    return result;
}

// IPPROTO_TCP options of ws2ipdef.h that mingw-w64's headers lack: the most seconds
// a segment is retransmitted (Windows Vista and later), and the keepalive's probe
// count (Windows 10 1703 and later).
constexpr int TCP_MAXRT_OPTION = 5;
constexpr int TCP_KEEPCNT_OPTION = 16;

// Windows sends 10 keepalive probes, a count that only Windows 10 1703 lets a
// program change; it is asked for all the same, in case the default differs (wine 8
// does not take it: its Linux sends 9).
constexpr int KEEPALIVE_PROBES = 10;

int detectDeadPeer(Socket socket, int limitMs) {
    const SOCKET connection = handle(socket);
    const KeepaliveTimes times = keepaliveTimes(limitMs, KEEPALIVE_PROBES);
    tcp_keepalive keepalive{1, static_cast<ULONG>(times.idleMs), static_cast<ULONG>(times.intervalMs)};
    DWORD returned = 0;
    int failed = ::WSAIoctl(connection, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned,
                            nullptr, nullptr);
    const DWORD probes = KEEPALIVE_PROBES;
    ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPCNT_OPTION, reinterpret_cast<const char*>(&probes), sizeof probes);
    // wine 8 has no TCP_MAXRT (WSAENOPROTOOPT): there unacknowledged data is given up
    // only when its Linux gives up retransmitting, after some 15 minutes.
    const DWORD retransmitSeconds = static_cast<DWORD>((limitMs + 999) / 1000);
    ::setsockopt(connection, IPPROTO_TCP, TCP_MAXRT_OPTION, reinterpret_cast<const char*>(&retransmitSeconds),
                 sizeof retransmitSeconds);
    return failed != 0 ? -1 : 0;
}

Socket connectTo(std::uint32_t address, int port) {
    Socket connection = createTcpSocket();
    if (connection == NO_SOCKET) return NO_SOCKET;
    sockaddr_in target = ipv4Address(address, port);
    if (::connect(handle(connection), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        int code = ::WSAGetLastError();
        ::closesocket(handle(connection));
        ::WSASetLastError(code);
        return NO_SOCKET;
    }
    setNoDelay(handle(connection));
    return connection;
}

int connectWithTimeout(Socket socket, std::uint32_t address, int port, int timeoutMs) {
    const SOCKET connection = handle(socket);
    sockaddr_in target = ipv4Address(address, port);
    // Non-blocking only for the connect, so that it can be given up in time.
    if (!setBlocking(connection, false)) return ::WSAGetLastError();
    int error = 0;
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) error = waitForConnect(connection, timeoutMs);
    }
    setBlocking(connection, true);
    if (error == 0) setNoDelay(connection);
    return error;
}

namespace {
std::atomic<unsigned> closedSockets{0};
}   // namespace

unsigned closedSocketCount() { return closedSockets.load(std::memory_order_acquire); }

int closeSocket(Socket socket) {
    int result = ::closesocket(handle(socket)) == 0 ? 0 : -1;
    closedSockets.fetch_add(1, std::memory_order_release);
    return result;
}

void abortConnection(Socket socket) {
    linger reset{1, 0};
    ::setsockopt(handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    ::closesocket(handle(socket));
    closedSockets.fetch_add(1, std::memory_order_release);
}

void shutdownConnection(Socket socket) { ::shutdown(handle(socket), SD_BOTH); }

long receive(Socket socket, char* buffer, std::size_t size) {
    int got = ::recv(handle(socket), buffer, sendLength(size), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

// Sockets from acceptConnection() are non-blocking, so a plain receive never waits:
// switching the mode on every receive would cost a Winsock call each time.
long receiveNonBlocking(Socket socket, char* buffer, std::size_t size) { return receive(socket, buffer, size); }

long sendBlocking(Socket socket, const char* bytes, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        int result = ::send(handle(socket), bytes + sent, sendLength(length - sent), 0);
        if (result == SOCKET_ERROR) {
            int code = ::WSAGetLastError();
            if (code != WSAEWOULDBLOCK || !waitWritable(handle(socket))) {
                ::WSASetLastError(code);
                return -1;
            }
            continue;
        }
        sent += static_cast<std::size_t>(result);
    }
    return static_cast<long>(sent);
}

// Windows has no per-call flag for this, and raises no signal for a broken
// connection. Sockets from acceptConnection() are non-blocking already; once the
// chat dialog's socket notices are on (WSAAsyncSelect) the client's is too, and the
// switch fails harmlessly.
long sendWithoutWaiting(Socket socket, const char* bytes, std::size_t length) {
    setBlocking(handle(socket), false);
    const int result = ::send(handle(socket), bytes, sendLength(length), 0);
    return result == SOCKET_ERROR ? -1 : result;
}

// Without overlapped I/O WSASend completes at once, as send does. The relay calls it
// for every line it passes on, only with sockets from acceptConnection(), which are
// non-blocking from their accept on: a mode switch here would cost a Winsock call
// each time.
long sendPiecesWithoutWaiting(Socket socket, const SendPiece* pieces, int count) {
    WSABUF buffers[MAX_SEND_PIECES];
    if (count > MAX_SEND_PIECES) count = MAX_SEND_PIECES;
    for (int k = 0; k < count; ++k)
        buffers[k] = WSABUF{static_cast<ULONG>(sendLength(pieces[k].length)), const_cast<char*>(pieces[k].bytes)};
    DWORD sent = 0;
    if (::WSASend(handle(socket), buffers, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) == SOCKET_ERROR)
        return -1;
    return static_cast<long>(sent);
}

// Without a hang-up test of its own (no POLLRDHUP), the end shows only when nothing
// is left to read: readable with no byte waiting.
PeerState peerState(Socket socket) {
    u_long waiting = 0;
    if (::ioctlsocket(handle(socket), FIONREAD, &waiting) != 0) return PeerState::Ended;
    if (waiting > 0 || !isReadable(socket)) return PeerState::Open;
    char byte;
    int got = ::recv(handle(socket), &byte, 1, MSG_PEEK);
    if (got > 0 || (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK)) return PeerState::Open;
    return PeerState::Ended;
}

void discardUnread(Socket socket) {
    u_long waiting = 0;
    if (::ioctlsocket(handle(socket), FIONREAD, &waiting) != 0) return;
    // Only what is there now: a peer that goes on sending must not keep us here.
    char scratch[4096];
    while (waiting > 0) {
        int want = waiting < sizeof scratch ? static_cast<int>(waiting) : static_cast<int>(sizeof scratch);
        int got = ::recv(handle(socket), scratch, want, 0);
        if (got <= 0) return;
        waiting -= static_cast<u_long>(got);
    }
}

bool isReadable(Socket socket) {
    if (socket == NO_SOCKET) return false;
    // A handle that is no socket makes select fail.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle(socket), &readable);
    timeval now{0, 0};
    return ::select(0, &readable, nullptr, nullptr, &now) == 1;
}

}   // namespace net
