// IPv4 socket addresses, shared by both socket backends.
#pragma once

#include "socket_api.h"

#include <cstdint>

namespace net {

// address:port (address in network order) as a socket address.
sockaddr_in ipv4Address(std::uint32_t address, int port);

}   // namespace net
