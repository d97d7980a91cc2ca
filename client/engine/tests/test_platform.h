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

// Whether the socket is in blocking mode; false also where the system cannot tell
// (Windows keeps the mode to itself), see canTellBlockingMode.
bool isBlocking(int socket);
bool canTellBlockingMode();

// Makes the send buffer of `sender` and the receive buffer of `receiver` as small as
// the system allows, so that a reader that has stopped fills them soon.
void shrinkBuffers(int sender, int receiver);

// Waits until `socket` can take more bytes. True when it can.
bool waitWritable(int socket, int timeoutMs);

// What a socket call on a handle that is no socket reports (ENOTSOCK, WSAENOTSOCK).
int notASocketError();
// What a connect to 255.255.255.255 reports: TCP cannot reach a broadcast address.
int broadcastConnectError();
// Error codes of the socket layer: refused, timed out, a send that would wait.
int refusedError();
int timedOutError();
int wouldBlockError();
