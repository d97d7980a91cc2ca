// What the engine tests need of the system beyond the socket layer: a handle that is
// no socket, and the error codes the socket layer reports here.
#pragma once

class NotASocket {
public:
    NotASocket();
    ~NotASocket();
    NotASocket(const NotASocket&) = delete;
    NotASocket& operator=(const NotASocket&) = delete;

    // Every socket call on it fails with notASocketError().
    int handle() const { return handle_; }
    // Gives the readiness test something to find on handle(), where the system's
    // test takes a handle that is no socket (a pipe with a byte in it). False where
    // it does not.
    bool makeReadable();

private:
    int handle_ = -1;
    int otherEnd_ = -1;
};

// What a socket call on a handle that is no socket reports (ENOTSOCK, WSAENOTSOCK).
int notASocketError();
// What a connect to 255.255.255.255 reports: TCP cannot reach a broadcast address.
int broadcastConnectError();
