// The login dialog's discovery of servers on the Qt event loop: a socket notifier
// takes the answers in as they come and a timer asks again, at the engine's growing
// intervals, until stop(). Nothing blocks and no thread is started.
#pragma once

#include "engine_calls.h"
#include "server_discovery.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

class ServerFinder : public QObject {
    Q_OBJECT
public:
    // Asks at once through `start` (none when null) and says that the search goes
    // on; the lines go to `dialog`, a DialogPort on this thread.
    ServerFinder(bool (*start)(ServerDiscovery&), DialogPort* dialog, QObject* parent);
    ~ServerFinder() override;

    // Listens no longer; safe to call twice.
    void stop();

signals:
    // A server that takes participants answered: its dotted address.
    void serverChosen(const QString& address);

private:
    void takeAnswersIn();
    void askAgain();

    ServerDiscovery discovery_;
    DialogPort* dialog_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer nextRequest_;
};
