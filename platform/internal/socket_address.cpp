// The address calls of net.h: the resolver and text forms are the same calls on
// both systems (Winsock 2 has getaddrinfo, getnameinfo and inet_ntop too).
#include "net.h"
#include "socket_address.h"

#include <cstring>

namespace net {

namespace {

void copyBounded(char* out, std::size_t cap, const char* text) {
    if (cap == 0) return;
    std::size_t length = strnlen(text, cap - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}   // namespace

sockaddr_in ipv4Address(std::uint32_t address, int port) {
    sockaddr_in socketAddress;
    std::memset(&socketAddress, 0, sizeof socketAddress);
    socketAddress.sin_family = AF_INET;
    // Only the port is swapped here; the address is already in network order and is stored as it
    // comes.
    socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

bool parseDottedAddress(const char* text, std::uint32_t* address) {
    // Shorter forms pass too: "127.1" gives 127.0.0.1. On failure the caller's address keeps its
    // old value.
    const auto value = ::inet_addr(text);
    if (value == INADDR_NONE) return false;
    *address = static_cast<std::uint32_t>(value);
    return true;
}

bool lookUpAddress(const char* name, std::uint32_t* address) {
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid; the stream type
    // keeps one address from being listed once per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

std::uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

bool lookUpHostName(std::uint32_t address, char* out, std::size_t cap) {
    if (cap == 0) return false;
    // Emptied before the look-up, so that a failure leaves an empty text.
    out[0] = '\0';
    sockaddr_in socketAddress = ipv4Address(address, 0);
    char name[NI_MAXHOST];
    int result = ::getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress, name, sizeof name,
                               nullptr, 0, NI_NAMEREQD);
    if (result != 0) return false;
    // A name longer than cap - 1 bytes is cut, and the result is still true.
    copyBounded(out, cap, name);
    return true;
}

void formatAddress(std::uint32_t address, char* out, std::size_t cap) {
    // Zero-filled, so that a failed conversion would copy out as an empty text.
    char text[INET_ADDRSTRLEN] = {};
    in_addr binary;
    binary.s_addr = address;
    ::inet_ntop(AF_INET, &binary, text, sizeof text);
    copyBounded(out, cap, text);
}

}   // namespace net
