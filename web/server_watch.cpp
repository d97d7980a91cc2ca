/*
 * Asks the Server for its state over UDP while somebody holds the watch, and signals when the
 * answer changes. The number of holders starts and stops the timer; ask() sends, onReadable()
 * takes in the answers. A lost datagram costs one round, as the timer asks again.
 */
#include "server_watch.h"

#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

ServerWatch::ServerWatch(const QString& serverAddress, int serverPort, QObject* parent)
    : QObject(parent), serverName_(serverAddress), serverPort_(serverPort), server_(serverAddress),
      socket_(new QUdpSocket(this)), timer_(new QTimer(this)) {
    timer_->setInterval(SERVER_WATCH_INTERVAL_MS);
    connect(timer_, &QTimer::timeout, this, &ServerWatch::ask);
    connect(socket_, &QUdpSocket::readyRead, this, &ServerWatch::onReadable);
}

void ServerWatch::hold() {
    // Only the first holder starts the rounds; later ones join those already running.
    if (holders_++ > 0) return;
    ask();
    timer_->start();
}

void ServerWatch::release() {
    // A release without a hold is ignored, so the count never falls below 0.
    if (holders_ == 0 || --holders_ > 0) return;
    timer_->stop();
    known_ = false;   // an answer from before the next wait says nothing of then
}

void ServerWatch::askSoon() {
    // Timer rounds count too: after one 100 ms ago this call does nothing.
    if (holders_ == 0 || (asked_.isValid() && asked_.elapsed() < SERVER_WATCH_HURRY_MS)) return;
    ask();
}

void ServerWatch::ask() {
    asked_.start();
    if (server_.isNull()) {
        // A host name: looked up without blocking, asked on the next round.
        QHostInfo::lookupHost(serverName_, this, [this](const QHostInfo& info) {
            // Without an IPv4 address in the result server_ stays null, and the next round looks
            // the name up again.
            for (const QHostAddress& address : info.addresses())
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    server_ = address;
                    break;
                }
        });
        return;
    }
    char request[DISCOVERY_REQUEST_LENGTH];
    const std::size_t length = protocol::formatDiscoveryRequest(request, sizeof request);
    socket_->writeDatagram(request, static_cast<qint64>(length), server_, static_cast<quint16>(serverPort_));
}

void ServerWatch::onReadable() {
    while (socket_->hasPendingDatagrams()) {
        char datagram[DISCOVERY_REQUEST_MAX_LENGTH];
        QHostAddress sender;
        quint16 port = 0;
        const qint64 length = socket_->readDatagram(datagram, sizeof datagram, &sender, &port);
        protocol::ServerState state;
        // The sender may be reported as an IPv4-mapped IPv6 address, hence the conversion before
        // comparing.
        if (length <= 0 || port != serverPort_ || !sender.isEqual(server_, QHostAddress::ConvertV4MappedToIPv4) ||
            !protocol::scanDiscoveryAnswer(datagram, static_cast<std::size_t>(length), &state))
            continue;
        // An answer that arrives after the last release must not set known_ again.
        if (holders_ == 0) continue;
        const bool news = !known_ || !(state == state_);
        known_ = true;
        state_ = state;
        if (news) emit changed(state_);
    }
}
