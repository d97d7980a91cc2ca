/*
 * Ties a server discovery to the event loop: the constructor starts it, the notifier calls
 * takeAnswersIn for incoming data, and stop() ends it on the timer, on request or on destruction.
 */
#include "server_finder.h"

#include <QSocketNotifier>

ServerFinder::ServerFinder(bool (*start)(ServerDiscovery&), DialogPort* dialog, QObject* parent)
    : QObject(parent), dialog_(dialog) {
    // Without a started discovery there is no notifier and no running timer; stop() copes with
    // both.
    if (start == nullptr || !start(discovery_)) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(discovery_.socket), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerFinder::takeAnswersIn);
    window_.setSingleShot(true);
    connect(&window_, &QTimer::timeout, this, &ServerFinder::stop);
    window_.start(DISCOVERY_WINDOW_MS);
}

ServerFinder::~ServerFinder() { stop(); }

void ServerFinder::stop() {
    window_.stop();
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        // deleteLater, because stop() may be called from a slot that the notifier's own signal has
        // reached.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    stopDiscovery(discovery_);
}

void ServerFinder::takeAnswersIn() {
    std::uint32_t address = 0;
    if (!takeAnswers(discovery_, dialog_, &address)) return;
    char dotted[net::IP_TEXT_SIZE];
    net::formatAddress(address, dotted, sizeof dotted);
    emit serverChosen(QString::fromLatin1(dotted));
}
