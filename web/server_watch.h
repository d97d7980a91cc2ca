// What the Server says of its chat while browsers wait for it: its discovery
// answer (taken so far and the count awaited, or a chat that runs), asked once a
// second while anyone waits, from one socket for the whole bridge, as the Server
// answers each asker only a few times a second.
#pragma once

#include "discovery.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

inline constexpr int SERVER_WATCH_INTERVAL_MS = 1000;
inline constexpr int SERVER_WATCH_HURRY_MS = 250;

class ServerWatch : public QObject {
    Q_OBJECT
public:
    ServerWatch(const QString& serverAddress, int serverPort, QObject* parent);

    // Asks at once and then every interval, for as long as one holds the watch.
    void hold();
    void release();
    // Asks at once, as something has changed (a participant came): at most every
    // SERVER_WATCH_HURRY_MS, as the Server answers an asker a few times a second.
    void askSoon();

    bool known() const { return known_; }
    const protocol::ServerState& state() const { return state_; }

signals:
    // Every answer that differs from the one before.
    void changed(const protocol::ServerState& state);

private:
    void ask();
    void onReadable();

    QString serverName_;
    int serverPort_;
    QHostAddress server_;
    QUdpSocket* socket_;
    QTimer* timer_;
    int holders_ = 0;
    QElapsedTimer asked_;
    bool known_ = false;
    protocol::ServerState state_;
};
