// One accepted connection as the server keeps it: in the accept thread's hand-off
// and, once taken, in a participant's slot.
#pragma once

#include "chat_protocol.h"
#include "net.h"

struct PeerConnection {
    net::Socket socket = net::NO_SOCKET;   // NO_SOCKET marks an empty record
    char hostName[NICK_SIZE] = {};         // reverse look-up, empty when no name is known
    char ipText[net::IP_TEXT_SIZE] = {};   // dotted-decimal IPv4 address
};

// Closes the connection and empties the record. Returns false when close()
// reported an error; the descriptor is released all the same on Linux, so the
// record is emptied either way and never keeps a handle that may be reused.
bool closeConnection(PeerConnection& connection);
