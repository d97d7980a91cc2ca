// The datagram calls of net.h over BSD sockets.
#include "net.h"
#include "socket_address.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cerrno>

namespace net {

Socket createUdpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Without this option, sendto() to a broadcast address fails with EACCES.
int enableBroadcast(Socket socket) {
    int on = 1;
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

// Without SO_REUSEADDR, which on a UDP socket would let another program bind the
// port beside it and take some of the requests.
int bindDatagramPort(Socket socket, int port) {
    sockaddr_in address = ipv4Address(htonl(INADDR_ANY), port);
    return ::bind(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

// The address is in network byte order, as receiveDatagram reports it, while the port is in host
// order. A full send buffer gives -1 at once instead of waiting.
long sendDatagram(Socket socket, const char* bytes, std::size_t length, std::uint32_t address, int port) {
    sockaddr_in target = ipv4Address(address, port);
    ssize_t sent;
    do {
        sent = ::sendto(static_cast<int>(socket), bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&target), sizeof target);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// MSG_TRUNC: the datagram's whole length comes back even when the buffer cut it.
long receiveDatagram(Socket socket, char* buffer, std::size_t size, std::uint32_t* fromAddress, int* fromPort) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got;
    do {
        got = ::recvfrom(static_cast<int>(socket), buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (got < 0 && errno == EINTR);
    // An empty datagram is valid and returns 0, so its sender is stored too; on failure both
    // outputs stay untouched. The result can exceed size: 600 bytes arriving in a 512-byte buffer
    // return 600, with only 512 stored.
    if (got >= 0) {
        *fromAddress = from.sin_addr.s_addr;
        *fromPort = ntohs(from.sin_port);
    }
    return got;
}

// Fills out with distinct addresses in network byte order and returns their number; 0 means either
// that none was found or that the list could not be read.
int interfaceBroadcastAddresses(std::uint32_t* out, int cap) {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return 0;
    int count = 0;
    for (const ifaddrs* entry = interfaces; entry != nullptr && count < cap; entry = entry->ifa_next) {
        // getifaddrs() may list an interface without an address, so null is checked before the
        // family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0) continue;
        if (entry->ifa_broadaddr == nullptr || entry->ifa_broadaddr->sa_family != AF_INET) continue;
        std::uint32_t broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr;
        bool seen = false;
        for (int k = 0; k < count; ++k) seen = seen || out[k] == broadcast;
        if (!seen) out[count++] = broadcast;
    }
    ::freeifaddrs(interfaces);
    return count;
}

}   // namespace net
