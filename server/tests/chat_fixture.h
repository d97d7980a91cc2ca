// Shared steps of the end-to-end tests: a server on pipes or a terminal and the
// participants that register with it.
#pragma once

#include "chat_protocol.h"
#include "server_process.h"
#include "tcp_peer.h"

#include <string>
#include <vector>

// The RosterMessage the participant at index receives.
inline std::string rosterFor(int index, const std::vector<std::string>& nicknames) {
    std::string roster = std::to_string(index) + " ";
    for (int j = 0; j < static_cast<int>(nicknames.size()); ++j)
        if (j != index) roster += nicknames[j] + "\n";
    return roster;
}

// Types the count, connects one participant after the other (each taken before
// the next connects, so that index = position), sends every nickname and checks
// every roster against rosterFor(). nicknames sent may differ from the ones
// expected in rosters (e.g. with a line feed): sent[i] goes out, nicknames[i] is
// expected. receiveBuffers[i] > 0 gives participant i a receive window that small.
inline void startChat(ServerProcess& server, std::vector<TcpPeer>& clients, const std::vector<std::string>& nicknames,
                      std::vector<std::string> sent = {}, std::vector<int> receiveBuffers = {}) {
    if (sent.empty()) sent = nicknames;
    int count = static_cast<int>(nicknames.size());
    receiveBuffers.resize(nicknames.size());
    ASSERT_TRUE(server.waitFor("Enter num of clients (2 - 50)\n"));
    server.type(std::to_string(count) + "\n");
    ASSERT_TRUE(server.waitFor("Waiting users!"));
    for (int i = 0; i < count; ++i) {
        clients.emplace_back(CHAT_PORT, receiveBuffers[i]);
        ASSERT_TRUE(clients.back().connected());
        clients.back().send(sent[i]);
        ASSERT_TRUE(server.waitFor("New user #" + std::to_string(i + 1) + " ["));
    }
    ASSERT_TRUE(server.waitFor("\nChat started!\n\n"));
    for (int i = 0; i < count; ++i) ASSERT_TRUE(clients[i].receives(rosterFor(i, nicknames))) << "roster of " << i;
}
