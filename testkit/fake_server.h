// A scripted stand-in for a chat server on 127.0.0.1, for tests: one listening
// socket, and the server side of the connections it accepts. Every wait is bounded.
#pragma once

#include "wait_until.h"

#include <chrono>
#include <string>

class FakeServer {
public:
    // port 0 picks a free port; the chat port needs the test to hold that port's lock.
    explicit FakeServer(int port = 0);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    int port() const { return port_; }

    // Accepts one connection (the connection's server side, or -1 on time-out).
    int accept(std::chrono::milliseconds limit = DEADLINE);

    // Everything that arrives on `peer` until `count` bytes are in or the time is up.
    static std::string read(int peer, std::size_t count, std::chrono::milliseconds limit = DEADLINE);
    static bool send(int peer, const std::string& bytes);
    static void close(int peer);
    // Closes with a reset (RST) instead of an orderly end.
    static void reset(int peer);

private:
    int listener_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens, held for the object's life.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that never answers a connect, like an address where no host
// is: its listen queue is full, so the kernel drops every further SYN. (Under wine
// the sockets are the host's; Windows itself may refuse them instead.)
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    bool ready() const { return filler_ >= 0; }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;   // the connection that fills the queue, never accepted
    int port_ = 0;
};

// Waits until `socket` is readable. True when it is.
bool waitReadable(int socket, std::chrono::milliseconds limit = DEADLINE);
