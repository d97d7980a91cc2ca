#include "page_listener.h"

#include <QTcpSocket>
#include <QTimer>

PageListener::PageListener(QObject* parent) : QTcpServer(parent) {}

void PageListener::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(REQUEST_DEADLINE_MS);
    connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    // An answer is the end of a request: the next one has its own deadline. The
    // HTTP server writes answers only once the request is whole.
    connect(socket, &QTcpSocket::bytesWritten, deadline, qOverload<>(&QTimer::start));
    connect(socket, &QObject::destroyed, this, [this, socket] { deadlines_.remove(socket); });
    deadlines_.insert(socket, deadline);
    deadline->start();
    addPendingConnection(socket);
}

void PageListener::keepOpen(const QHostAddress& peer, quint16 port) {
    for (auto entry = deadlines_.begin(); entry != deadlines_.end(); ++entry) {
        QTcpSocket* socket = entry.key();
        if (socket->peerPort() != port || socket->peerAddress() != peer) continue;
        // The upgrade writes its answer too; nothing may start the deadline again.
        disconnect(socket, &QTcpSocket::bytesWritten, entry.value(), nullptr);
        delete entry.value();
        deadlines_.erase(entry);
        return;
    }
}
