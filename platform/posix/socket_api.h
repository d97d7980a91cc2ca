// The BSD socket headers, for the parts of the socket layer that both systems
// write the same way.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

// Counts every close of a descriptor that a wait may watch (sockets, wake-ups): a
// closed descriptor's number comes back as the next one opened, and the waits'
// epoll sets, which the kernel empties of closed files, are made anew after a close.
unsigned closedDescriptorCount();
void countClosedDescriptor();

}   // namespace net
