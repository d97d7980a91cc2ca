// The listening socket of lanchat-web's page, under the HTTP server (bind).
//
// Every connection it takes gets TCP_NODELAY: the bridge writes a browser its
// lines one by one as they come, and with Nagle's rule a line that follows an
// unacknowledged one waits for the browser's delayed ACK (some 40 ms).
//
// A connection must bring a whole request within REQUEST_DEADLINE_MS of its
// opening, and the next within as long of its last answer, or it is closed: a
// client that sends half a request and waits would otherwise hold its
// descriptor for ever, and a thousand of them keep every browser out. A
// connection that became a page's socket (keepOpen) is the chat's and has no
// deadline any more.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

class QTcpSocket;
class QTimer;

// Long enough for a phone on a weak Wi-Fi to send a request of a few hundred
// bytes, short enough that a flood of half requests goes as fast as it comes.
inline constexpr int REQUEST_DEADLINE_MS = 5000;

class PageListener : public QTcpServer {
    Q_OBJECT
public:
    explicit PageListener(QObject* parent = nullptr);

    // The connection from `peer`:`port` is a page's socket now: no deadline.
    void keepOpen(const QHostAddress& peer, quint16 port);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QHash<QTcpSocket*, QTimer*> deadlines_;   // every connection still under its deadline
};
