// The BSD socket headers, for the parts of the socket layer that both systems
// write the same way.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
