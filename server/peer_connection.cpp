/*
 * Saves the close result before NO_SOCKET replaces the descriptor, then blanks both texts.
 */
#include "peer_connection.h"

bool closeConnection(PeerConnection& connection) {
    bool closed = net::closeSocket(connection.socket) == 0;
    connection.socket = net::NO_SOCKET;
    connection.hostName[0] = '\0';
    connection.ipText[0] = '\0';
    return closed;
}
