// The Winsock 2 headers, for the parts of the socket layer that both systems
// write the same way.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
