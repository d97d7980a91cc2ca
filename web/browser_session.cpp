#include "browser_session.h"

#include "page_input.h"
#include "page_messages.h"
#include "traffic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QWebSocket>

#include <cstring>

namespace {

// A message from the page is a nickname or a text in JSON: a few hundred bytes.
constexpr quint64 MAX_PAGE_MESSAGE = 4096;
// What may wait for a browser that stopped reading before it counts as gone: a
// few thousand chat lines.
constexpr qint64 MAX_PAGE_BACKLOG = 1 << 20;

const char* reasonOf(PageInput input) {
    switch (input) {
    case PageInput::Empty:
        return pagemessage::REASON_EMPTY;
    case PageInput::TooLong:
        return pagemessage::REASON_TOO_LONG;
    case PageInput::NotInCodePage:
        return pagemessage::REASON_NOT_IN_CODE_PAGE;
    case PageInput::Forbidden:
        return pagemessage::REASON_FORBIDDEN;
    case PageInput::Fits:
        break;
    }
    return pagemessage::REASON_FORBIDDEN;
}

}   // namespace

// The login's dialog calls, made on the worker thread and carried over to the
// session's. A cancelled login's connection is shut down at each of them, so a
// worker that only now has its socket still ends at once.
class BrowserSession::LoginReporter : public DialogPort {
public:
    explicit LoginReporter(BrowserSession& session) : session_(session) {}

    void appendLine(int list, const char* utf8Text) override {
        stopIfCancelled();
        if (list != LOGIN_INFO_LIST) return;   // the participants come from the table once joined
        QMetaObject::invokeMethod(
            &session_, [session = &session_, line = std::string(utf8Text)] { session->onLoginLine(line); },
            Qt::QueuedConnection);
    }
    void setControlText(int, const char*) override { stopIfCancelled(); }
    void showControl(int) override { stopIfCancelled(); }
    void setTitle(const char* utf8Text) override {
        stopIfCancelled();
        QMetaObject::invokeMethod(
            &session_, [session = &session_, line = std::string(utf8Text)] { session->onLoginTitle(line); },
            Qt::QueuedConnection);
    }

private:
    void stopIfCancelled() {
        if (!session_.cancelled_) return;
        const net::Socket socket = currentSocket(*session_.state_);
        if (socket != net::NO_SOCKET) net::shutdownConnection(socket);
    }

    BrowserSession& session_;
};

BrowserSession::BrowserSession(QWebSocket* socket, const SessionSettings& settings, Places& places, QObject* parent)
    : QObject(parent), socket_(socket), settings_(settings), places_(places) {
    socket_->setParent(this);
    socket_->setMaxAllowedIncomingMessageSize(MAX_PAGE_MESSAGE);
    socket_->setMaxAllowedIncomingFrameSize(MAX_PAGE_MESSAGE);
    connect(socket_, &QWebSocket::textMessageReceived, this, &BrowserSession::onBrowserMessage);
    // The page speaks text only; anything else is no page of ours.
    connect(socket_, &QWebSocket::binaryMessageReceived, this,
            [this] { socket_->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    // No pings: a phone that sleeps or switches apps for a while keeps its place (the
    // Server's roster cannot take it back in), and a quiet chat costs nothing. A
    // browser that vanished is seen gone when the system gives up on its connection.
    connect(socket_, &QWebSocket::disconnected, this, &BrowserSession::onBrowserGone);

    sendToPage(pagemessage::hello());
}

BrowserSession::~BrowserSession() {
    // Deleted only after finished, with the worker ended; this is for a bridge
    // that ends with sessions still open.
    cancelled_ = true;
    if (state_) {
        const net::Socket socket = currentSocket(*state_);
        if (socket != net::NO_SOCKET) net::shutdownConnection(socket);
    }
    if (worker_.joinable()) worker_.join();
    releaseServer();
}

void BrowserSession::sendToPage(const QByteArray& message) {
    if (browserGone_) return;
    socket_->sendTextMessage(QString::fromUtf8(message));
    // A browser that takes nothing any more must not make the bridge keep it all.
    // It goes once the engine call under way is over, not in its middle.
    if (socket_->bytesToWrite() > MAX_PAGE_BACKLOG)
        QMetaObject::invokeMethod(socket_, &QWebSocket::abort, Qt::QueuedConnection);
}

void BrowserSession::onBrowserMessage(const QString& message) {
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    if (object.size() != 1) {
        sendToPage(pagemessage::refused(pagemessage::REASON_FORBIDDEN));
        return;
    }
    const QString key = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (!value.isString()) {
        sendToPage(pagemessage::refused(pagemessage::REASON_FORBIDDEN));
    } else if (key == QLatin1String("join")) {
        join(value.toString());
    } else if (key == QLatin1String("say")) {
        say(value.toString());
    } else {
        sendToPage(pagemessage::refused(pagemessage::REASON_FORBIDDEN));
    }
}

void BrowserSession::join(const QString& nickname) {
    if (phase_ != Phase::Greeting) {
        sendToPage(pagemessage::refused(pagemessage::REASON_NOT_NOW));
        return;
    }
    char wire[PAGE_INPUT_CAPACITY];
    const PageInput input = nicknameToWire(nickname, wire);
    if (input != PageInput::Fits) {
        sendToPage(pagemessage::refused(reasonOf(input)));
        return;
    }
    if (places_.taken >= places_.limit) {
        sendToPage(pagemessage::full());
        return;
    }
    ++places_.taken;
    holdsPlace_ = true;
    phase_ = Phase::Joining;

    state_ = std::make_unique<ClientState>();
    initClientState(*state_);
    state_->connectTimeoutMs = settings_.connectTimeoutMs;
    protocol::copyText(request_.nickname, sizeof request_.nickname, wire);
    protocol::copyText(request_.addressText, sizeof request_.addressText, settings_.serverAddress);
    reporter_ = std::make_unique<LoginReporter>(*this);
    request_.dialog = reporter_.get();
    worker_ = std::thread([this] {
        connectionWorkerOnPort(*state_, request_, settings_.serverPort);
        QMetaObject::invokeMethod(this, &BrowserSession::onLoginDone, Qt::QueuedConnection);
    });
}

void BrowserSession::onLoginLine(const std::string& utf8Text) {
    sendToPage(pagemessage::info(QString::fromStdString(utf8Text)));
}

void BrowserSession::onLoginTitle(const std::string& utf8Text) {
    sendToPage(pagemessage::title(QString::fromStdString(utf8Text)));
}

void BrowserSession::onLoginDone() {
    worker_.join();
    if (browserGone_ || state_->closed) {
        releaseServer();
        phase_ = Phase::Ended;
        sendToPage(pagemessage::failed());
        finishIfDone();
        return;
    }
    startChat();
}

void BrowserSession::startChat() {
    phase_ = Phase::Chatting;
    const net::Socket socket = currentSocket(*state_);
    readNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &BrowserSession::onServerReadable);
    writeNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &BrowserSession::onServerWritable);
    beginChat(*state_, this);
    followState();
}

void BrowserSession::onServerReadable() {
    if (phase_ != Phase::Chatting) return;
    pollAndReceive(*state_, this);
    followState();
}

void BrowserSession::onServerWritable() {
    if (phase_ != Phase::Chatting) return;
    sendPendingTexts(*state_, this);
    followState();
}

void BrowserSession::say(const QString& text) {
    if (phase_ != Phase::Chatting) {
        sendToPage(pagemessage::refused(pagemessage::REASON_NOT_NOW));
        return;
    }
    char wire[PAGE_INPUT_CAPACITY];
    const PageInput input = chatTextToWire(text, wire);
    if (input != PageInput::Fits) {
        sendToPage(pagemessage::refused(reasonOf(input)));
        return;
    }
    sendChatText(*state_, wire, this);
    followState();
}

void BrowserSession::followState() {
    if (phase_ != Phase::Chatting) return;
    if (state_->closed) {
        endChat();
        return;
    }
    writeNotifier_->setEnabled(hasPendingTexts(*state_));
}

void BrowserSession::endChat() {
    phase_ = Phase::Ended;
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    releaseServer();
    sendToPage(pagemessage::ended());
}

void BrowserSession::releaseServer() {
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    if (state_ && !worker_.joinable()) closeClientSocket(*state_);
    if (holdsPlace_) {
        holdsPlace_ = false;
        --places_.taken;
    }
}

void BrowserSession::onBrowserGone() {
    if (browserGone_) return;
    browserGone_ = true;
    if (phase_ == Phase::Joining) {
        // The worker may be blocked waiting for its roster: wake it; the rest
        // happens once it has ended (onLoginDone).
        cancelled_ = true;
        const net::Socket socket = currentSocket(*state_);
        if (socket != net::NO_SOCKET) net::shutdownConnection(socket);
        return;
    }
    releaseServer();
    phase_ = Phase::Ended;
    finishIfDone();
}

void BrowserSession::finishIfDone() {
    if (browserGone_ && !worker_.joinable()) emit finished(this);
}

// The chat phase's dialog calls.

void BrowserSession::appendLine(int list, const char* utf8Text) {
    if (list == CHAT_LIST) appendChatLine(utf8Text, ChatLineParts{});
}

void BrowserSession::setControlText(int, const char*) {
    // The page empties its own input once it has sent a text.
}

void BrowserSession::showControl(int) {}

void BrowserSession::setTitle(const char* utf8Text) { sendToPage(pagemessage::title(QString::fromUtf8(utf8Text))); }

void BrowserSession::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    sendToPage(pagemessage::line(utf8Text, parts));
}

// The page keeps its participants panel from these: the roster once, then every
// departure, whose field goes empty and keeps the others in place.

void BrowserSession::chatStarted(const ChatRoster& roster) {
    ownIndex_ = roster.ownIndex;
    participants_.clear();
    for (int index = 0; index < roster.count; ++index) participants_.append(QString::fromUtf8(roster.nicknames[index]));
    sendToPage(pagemessage::participants(ownIndex_, participants_));
}

void BrowserSession::participantLeft(int index, const char*, int) {
    if (index < 0 || index >= participants_.size()) return;
    participants_[index].clear();
    sendToPage(pagemessage::participants(ownIndex_, participants_));
}
