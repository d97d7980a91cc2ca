// The Winsock 2 headers, for the parts of the socket layer that both systems
// write the same way.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

namespace net {

// How many sockets this process has closed so far: a wait that keeps sockets in
// event mode from one call to the next selects everything anew once it changes.
unsigned closedSocketCount();

}   // namespace net
