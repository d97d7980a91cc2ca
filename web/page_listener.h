// The listening socket of lanchat-web's page, under the HTTP server (bind), and
// the rules every connection it takes is held to, whichever Qt version's HTTP
// server and WebSocket read and answer the requests.
//
// TCP_NODELAY: the bridge writes a browser its lines one by one as they come,
// and with Nagle's rule a line that follows an unacknowledged one waits for
// the browser's delayed ACK (some 40 ms).
//
// A deadline: a connection must bring a whole request within
// REQUEST_DEADLINE_MS of its opening, and the next within as long of its last
// answer, or it is closed. A client that sends half a request and waits would
// otherwise hold its descriptor for ever, and a thousand of them keep every
// browser out. Once it has been answered with a WebSocket (101), the
// connection is the chat's and has no deadline any more.
//
// Masked frames: a frame from the browser without its mask closes the
// connection (client_stream.h). Qt's WebSocket takes such frames, and it reads
// from the socket's buffer where nothing else can see the bytes first; so the
// browser's connection is relayed, on this thread, through a socket pair: the
// HTTP server and the WebSocket get its other end, and every byte from the
// browser passes the check on the way. It costs two descriptors a connection
// and no measurable time (docs/web.md, the reply benchmark).
#pragma once

#include <QTcpServer>

// Long enough for a phone on a weak Wi-Fi to send a request of a few hundred
// bytes, short enough that a flood of half requests goes as fast as it comes.
inline constexpr int REQUEST_DEADLINE_MS = 5000;

class PageListener : public QTcpServer {
    Q_OBJECT
public:
    explicit PageListener(QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;
};
