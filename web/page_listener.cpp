#include "page_listener.h"

#include <QByteArrayView>
#include <QTcpSocket>
#include <QTimer>

namespace {

class PageConnection : public QTcpSocket {
public:
    explicit PageConnection(QObject* parent) : QTcpSocket(parent), deadline_(this) {
        deadline_.setSingleShot(true);
        deadline_.setInterval(REQUEST_DEADLINE_MS);
        connect(&deadline_, &QTimer::timeout, this, &QTcpSocket::abort);
    }

    bool take(qintptr descriptor) {
        if (!setSocketDescriptor(descriptor, ConnectedState, ReadWrite)) return false;
        setSocketOption(LowDelayOption, 1);
        deadline_.start();
        return true;
    }

protected:
    // The HTTP server answers only a whole request: the next has a deadline of
    // its own. The answer that opens a WebSocket is written in one piece.
    qint64 writeData(const char* data, qint64 size) override {
        if (!upgraded_) {
            upgraded_ = QByteArrayView(data, size).startsWith("HTTP/1.1 101");
            if (upgraded_)
                deadline_.stop();
            else
                deadline_.start();
        }
        return QTcpSocket::writeData(data, size);
    }

private:
    QTimer deadline_;
    bool upgraded_ = false;   // the connection is a page's WebSocket
};

}   // namespace

PageListener::PageListener(QObject* parent) : QTcpServer(parent) {}

void PageListener::incomingConnection(qintptr descriptor) {
    auto* connection = new PageConnection(this);
    if (!connection->take(descriptor)) {
        delete connection;
        return;
    }
    addPendingConnection(connection);
}
