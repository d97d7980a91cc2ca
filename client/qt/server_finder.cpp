#include "server_finder.h"

#include <QSocketNotifier>

ServerFinder::ServerFinder(bool (*start)(ServerDiscovery&), DialogPort* dialog, QObject* parent)
    : QObject(parent), dialog_(dialog) {
    if (start == nullptr || !start(discovery_)) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(discovery_.socket), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerFinder::takeAnswersIn);
    showSearch(discovery_, dialog_);
    nextRequest_.setSingleShot(true);
    connect(&nextRequest_, &QTimer::timeout, this, &ServerFinder::askAgain);
    nextRequest_.start(nextRequestDelayMs(discovery_));
}

ServerFinder::~ServerFinder() { stop(); }

void ServerFinder::stop() {
    nextRequest_.stop();
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    stopDiscovery(discovery_);
}

void ServerFinder::askAgain() {
    ::askAgain(discovery_);
    nextRequest_.start(nextRequestDelayMs(discovery_));
}

void ServerFinder::takeAnswersIn() {
    std::uint32_t address = 0;
    if (!takeAnswers(discovery_, dialog_, &address)) return;
    char dotted[net::IP_TEXT_SIZE];
    net::formatAddress(address, dotted, sizeof dotted);
    emit serverChosen(QString::fromLatin1(dotted));
}
