#include "page_listener.h"

#include "client_stream.h"

#include <QByteArrayView>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// What may wait for a browser in the relay before the relay stops taking more
// from the HTTP server or the WebSocket: beyond it the pair fills, and what is
// still unsent shows in their own bytesToWrite, where the bridge looks.
constexpr qint64 RELAY_BACKLOG = 64 * 1024;

class BrowserRelay;

// The end of the pair that the HTTP server and the WebSocket use: every answer
// they write tells the relay (writeData).
class InnerSocket : public QTcpSocket {
public:
    InnerSocket(BrowserRelay* relay, QObject* parent) : QTcpSocket(parent), relay_(relay) {}

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    QPointer<BrowserRelay> relay_;
};

// One browser's connection and the pair it is relayed through. The relay
// deletes itself once both sides are closed.
class BrowserRelay : public QObject {
public:
    explicit BrowserRelay(QObject* parent) : QObject(parent), outer_(this), pair_(this), deadline_(this) {
        deadline_.setSingleShot(true);
        deadline_.setInterval(REQUEST_DEADLINE_MS);
        connect(&deadline_, &QTimer::timeout, this, &BrowserRelay::closeBoth);
    }

    // The browser's connection in, the HTTP server's end out (nullptr on failure).
    InnerSocket* start(qintptr descriptor, QObject* innerParent) {
        int ends[2];
        if (!outer_.setSocketDescriptor(descriptor)) {
            ::close(static_cast<int>(descriptor));
            return nullptr;
        }
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
        auto* inner = new InnerSocket(this, innerParent);
        if (!inner->setSocketDescriptor(ends[0])) {
            delete inner;
            ::close(ends[0]);
            ::close(ends[1]);
            return nullptr;
        }
        if (!pair_.setSocketDescriptor(ends[1])) {
            delete inner;   // and its end with it
            ::close(ends[1]);
            return nullptr;
        }
        outer_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt stops reading the pair here, so a browser that takes nothing backs the
        // writes up where the bridge sees them.
        pair_.setReadBufferSize(RELAY_BACKLOG);
        connect(&outer_, &QTcpSocket::readyRead, this, &BrowserRelay::fromBrowser);
        connect(&pair_, &QLocalSocket::readyRead, this, &BrowserRelay::toBrowser);
        connect(&outer_, &QTcpSocket::bytesWritten, this, &BrowserRelay::toBrowser);
        connect(&outer_, &QTcpSocket::disconnected, this, &BrowserRelay::browserGone);
        connect(&pair_, &QLocalSocket::disconnected, this, &BrowserRelay::innerGone);
        deadline_.start();
        return inner;
    }

    // An answer from the HTTP server ends the request: the next one has a
    // deadline of its own. The answer that opens a WebSocket (101), written in
    // one piece, ends the deadlines.
    void answered(QByteArrayView bytes) {
        if (upgraded_) return;
        upgraded_ = bytes.startsWith("HTTP/1.1 101");
        if (upgraded_)
            deadline_.stop();
        else
            deadline_.start();
    }

private:
    void fromBrowser() {
        const QByteArray bytes = outer_.readAll();
        if (!stream_.take(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
            closeBoth();
            return;
        }
        pair_.write(bytes);
        pair_.flush();
    }

    void toBrowser() {
        if (outer_.bytesToWrite() > RELAY_BACKLOG || pair_.bytesAvailable() == 0) return;
        outer_.write(pair_.read(RELAY_BACKLOG));
        outer_.flush();
    }

    // The browser went: the HTTP server or the WebSocket sees the pair end.
    void browserGone() {
        pair_.disconnectFromServer();
        finishIfClosed();
    }

    // The HTTP server or the WebSocket closed: what it wrote goes first, if the
    // browser takes it within the deadline (one that reads nothing any more is
    // why a page's socket is aborted).
    void innerGone() {
        while (pair_.bytesAvailable() > 0) outer_.write(pair_.readAll());
        outer_.disconnectFromHost();
        deadline_.start();
        finishIfClosed();
    }

    void closeBoth() {
        outer_.abort();
        pair_.abort();
        finishIfClosed();
    }

    void finishIfClosed() {
        if (outer_.state() == QAbstractSocket::UnconnectedState && pair_.state() == QLocalSocket::UnconnectedState)
            deleteLater();
    }

    QTcpSocket outer_;    // the browser's connection
    QLocalSocket pair_;   // the relay's end of the pair
    QTimer deadline_;
    ClientStream stream_;
    bool upgraded_ = false;   // the connection is a page's WebSocket
};

qint64 InnerSocket::writeData(const char* data, qint64 size) {
    if (relay_) relay_->answered(QByteArrayView(data, size));
    return QTcpSocket::writeData(data, size);
}

}   // namespace

PageListener::PageListener(QObject* parent) : QTcpServer(parent) {}

void PageListener::incomingConnection(qintptr descriptor) {
    auto* relay = new BrowserRelay(this);
    InnerSocket* inner = relay->start(descriptor, this);
    if (!inner) {
        delete relay;
        return;
    }
    addPendingConnection(inner);
}
