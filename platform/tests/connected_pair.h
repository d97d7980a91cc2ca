// A listener on a free loopback port and one accepted connection with its client
// side, made through the socket layer under test.
#pragma once

#include "net.h"
#include "waiting.h"

#include <cstdint>
#include <initializer_list>

struct ConnectedPair {
    net::Socket listener = net::createTcpSocket();
    net::Socket client = net::NO_SOCKET;
    net::Socket served = net::NO_SOCKET;
    waiting::Wakeup stop = waiting::createWakeup();
    std::uint32_t peer = 0;

    ConnectedPair() {
        if (listener == net::NO_SOCKET || net::bindAnyAddress(listener, 0) != 0 ||
            net::startListening(listener, 4) != 0)
            return;
        client = net::connectTo(net::loopbackAddress(), net::localPort(listener));
        if (client != net::NO_SOCKET) served = net::acceptConnection(listener, stop, &peer);
    }
    ~ConnectedPair() {
        for (net::Socket s : {listener, client, served})
            if (s != net::NO_SOCKET) net::closeSocket(s);
        waiting::closeWakeup(stop);
    }
    ConnectedPair(const ConnectedPair&) = delete;
    ConnectedPair& operator=(const ConnectedPair&) = delete;

    bool ready() const { return served != net::NO_SOCKET; }
};
