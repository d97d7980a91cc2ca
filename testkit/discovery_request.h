// The stand-in server of the login dialogs' discovery tests: a UDP socket that answers
// the dialog's request to 127.0.0.1. The copies the dialog broadcasts on the machine's
// own networks reach the socket too, from the machine's address there: they go
// unanswered, so that the server is found at 127.0.0.1 whatever networks the machine has.
#pragma once

#include "net.h"
#include "waiting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Waits for the dialog's request and answers it; answer nullptr: takes it unanswered,
// as on a network where no server runs yet.
inline void answerDiscoveryRequest(net::Socket responder, const char* answer) {
    waiting::Watch watch = waiting::socketWatch(responder);
    std::uint32_t from = 0;
    int fromPort = 0;
    while (from != net::loopbackAddress()) {
        ASSERT_EQ(waiting::waitAny(&watch, 1, 10000), 1) << "no request came from 127.0.0.1";
        char asked[128];
        ASSERT_GT(net::receiveDatagram(responder, asked, sizeof asked, &from, &fromPort), 0);
    }
    if (answer != nullptr) net::sendDatagram(responder, answer, std::strlen(answer), from, fromPort);
}

// Without waiting, for a test that keeps the dialog's event loop going meanwhile:
// true when a request from 127.0.0.1 had come, and was answered.
inline bool answerWaitingRequest(net::Socket responder, const char* answer) {
    for (;;) {
        char asked[128];
        std::uint32_t from = 0;
        int fromPort = 0;
        if (net::receiveDatagram(responder, asked, sizeof asked, &from, &fromPort) < 0 &&
            net::wouldBlock(net::lastError()))
            return false;
        if (from != net::loopbackAddress()) continue;
        net::sendDatagram(responder, answer, std::strlen(answer), from, fromPort);
        return true;
    }
}
