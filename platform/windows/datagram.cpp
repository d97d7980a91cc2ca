// The datagram calls of net.h over Windows Sockets 2 and the IP Helper API.
#include "net.h"
#include "socket_address.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdlib>

namespace net {
namespace {

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

int datagramLength(std::size_t length) { return length > 0xFFFF ? 0xFFFF : static_cast<int>(length); }

// The IPv4 addresses of a network of prefixLength bits whose host bits are all set.
std::uint32_t broadcastOf(std::uint32_t address, unsigned prefixLength) {
    if (prefixLength >= 32) return address;
    std::uint32_t hostBits = prefixLength == 0 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> prefixLength;
    return address | htonl(hostBits);
}

void addOnce(std::uint32_t broadcast, std::uint32_t* out, int* count) {
    for (int k = 0; k < *count; ++k)
        if (out[k] == broadcast) return;
    out[(*count)++] = broadcast;
}

// Winsock's own list of the interfaces, with their masks: for where the IP Helper
// cannot answer (wine in a network namespace of its own).
int interfaceListBroadcasts(std::uint32_t* out, int cap) {
    SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe == INVALID_SOCKET) return 0;
    INTERFACE_INFO interfaces[MAX_BROADCAST_ADDRESSES + 4];
    DWORD bytes = 0;
    int count = 0;
    if (::WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces, sizeof interfaces, &bytes, nullptr,
                   nullptr) == 0) {
        for (DWORD k = 0; k < bytes / sizeof(INTERFACE_INFO) && count < cap; ++k) {
            const INTERFACE_INFO& entry = interfaces[k];
            if ((entry.iiFlags & IFF_UP) == 0 || (entry.iiFlags & IFF_BROADCAST) == 0 ||
                (entry.iiFlags & IFF_LOOPBACK) != 0)
                continue;
            std::uint32_t address = entry.iiAddress.AddressIn.sin_addr.s_addr;
            std::uint32_t mask = entry.iiNetmask.AddressIn.sin_addr.s_addr;
            addOnce(address | ~mask, out, &count);
        }
    }
    ::closesocket(probe);
    return count;
}

}   // namespace

Socket createUdpSocket() {
    SOCKET created = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (created == INVALID_SOCKET) return NO_SOCKET;
    u_long nonBlocking = 1;
    ::ioctlsocket(created, FIONBIO, &nonBlocking);
    // By default Windows makes the next receive fail with WSAECONNRESET after an
    // ICMP "port unreachable" came for a datagram sent: an asker that has gone
    // must not look like a broken socket.
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(created, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    return static_cast<Socket>(created);
}

int enableBroadcast(Socket socket) {
    BOOL on = TRUE;
    return ::setsockopt(handle(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0
               ? 0
               : -1;
}

// SO_EXCLUSIVEADDRUSE: on Windows a UDP port bound without it can still be taken
// over by another program's SO_REUSEADDR.
int bindDatagramPort(Socket socket, int port) {
    BOOL on = TRUE;
    ::setsockopt(handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(handle(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

long sendDatagram(Socket socket, const char* bytes, std::size_t length, std::uint32_t address, int port) {
    sockaddr_in target = ipv4Address(address, port);
    int sent = ::sendto(handle(socket), bytes, datagramLength(length), 0, reinterpret_cast<sockaddr*>(&target),
                        sizeof target);
    return sent == SOCKET_ERROR ? -1 : sent;
}

// Windows cuts a long datagram with WSAEMSGSIZE instead of reporting its length:
// it is reported as one byte longer than the buffer.
long receiveDatagram(Socket socket, char* buffer, std::size_t size, std::uint32_t* fromAddress, int* fromPort) {
    sockaddr_in from{};
    int fromLength = sizeof from;
    int got = ::recvfrom(handle(socket), buffer, datagramLength(size), 0, reinterpret_cast<sockaddr*>(&from),
                         &fromLength);
    if (got == SOCKET_ERROR && ::WSAGetLastError() != WSAEMSGSIZE) return -1;
    *fromAddress = from.sin_addr.s_addr;
    *fromPort = ntohs(from.sin_port);
    return got == SOCKET_ERROR ? static_cast<long>(size) + 1 : got;
}

int interfaceBroadcastAddresses(std::uint32_t* out, int cap) {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    IP_ADAPTER_ADDRESSES* adapters = nullptr;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        std::free(adapters);
        adapters = static_cast<IP_ADAPTER_ADDRESSES*>(std::malloc(size));
        if (adapters == nullptr) return 0;
        result = ::GetAdaptersAddresses(AF_INET, flags, nullptr, adapters, &size);
    }
    int count = 0;
    if (result == NO_ERROR) {
        for (const IP_ADAPTER_ADDRESSES* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
            if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
            for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
                 unicast != nullptr && count < cap; unicast = unicast->Next) {
                const sockaddr* address = unicast->Address.lpSockaddr;
                if (address == nullptr || address->sa_family != AF_INET) continue;
                addOnce(broadcastOf(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr,
                                    unicast->OnLinkPrefixLength),
                        out, &count);
            }
        }
    }
    std::free(adapters);
    return result == NO_ERROR ? count : interfaceListBroadcasts(out, cap);
}

}   // namespace net
