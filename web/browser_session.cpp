#include "browser_session.h"

#include "page_input.h"
#include "page_messages.h"
#include "server_watch.h"
#include "traffic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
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

BrowserSession::BrowserSession(QWebSocket* socket, const SessionSettings& settings, Places& places, ServerWatch& watch,
                               QObject* parent)
    : QObject(parent), settings_(settings), places_(places), watch_(watch) {
    graceTimer_ = new QTimer(this);
    graceTimer_->setSingleShot(true);
    graceTimer_->setTimerType(Qt::PreciseTimer);   // the period promised, not 5 % less
    connect(graceTimer_, &QTimer::timeout, this, &BrowserSession::onGraceOver);
    pingTimer_ = new QTimer(this);
    pingTimer_->setInterval(settings_.pingIntervalMs);
    connect(pingTimer_, &QTimer::timeout, this, &BrowserSession::pingPage);
    askTimer_ = new QTimer(this);
    askTimer_->setSingleShot(true);
    connect(askTimer_, &QTimer::timeout, this, &BrowserSession::connectToServer);
    attach(socket);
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
    stopWatching();
    releaseServer();
}

void BrowserSession::attach(QWebSocket* socket) {
    socket_ = socket;
    socket_->setParent(this);
    socket_->setMaxAllowedIncomingMessageSize(MAX_PAGE_MESSAGE);
    socket_->setMaxAllowedIncomingFrameSize(MAX_PAGE_MESSAGE);
    connect(socket_, &QWebSocket::textMessageReceived, this, &BrowserSession::onBrowserMessage);
    // The page speaks text only; anything else is no page of ours.
    connect(socket_, &QWebSocket::binaryMessageReceived, this,
            [this] { socket_->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    connect(socket_, &QWebSocket::pong, this, [this] { heardFromPage_.start(); });
    connect(socket_, &QWebSocket::disconnected, this, &BrowserSession::onPageSocketGone);
    heardFromPage_.start();
    pingTimer_->start();
}

QWebSocket* BrowserSession::detach() {
    QWebSocket* socket = socket_;
    if (socket) socket->disconnect(this);
    socket_ = nullptr;
    pingTimer_->stop();
    return socket;
}

// A link that died without closing (a phone gone out of the Wi-Fi's reach) is
// seen within LINK_DEAD_AFTER_MS, and the grace period starts.
void BrowserSession::pingPage() {
    if (!socket_) return;
    if (heardFromPage_.elapsed() > settings_.linkDeadAfterMs) {
        socket_->abort();
        return;
    }
    socket_->ping();
}

void BrowserSession::sendToPage(const QByteArray& message) {
    if (!socket_) return;
    socket_->sendTextMessage(QString::fromUtf8(message));
    // A browser that takes nothing any more must not make the bridge keep it all.
    // It goes once the engine call under way is over, not in its middle; a
    // session that has joined keeps waiting for it to come back.
    if (socket_->bytesToWrite() > MAX_PAGE_BACKLOG)
        QMetaObject::invokeMethod(socket_, &QWebSocket::abort, Qt::QueuedConnection);
}

void BrowserSession::onBrowserMessage(const QString& message) {
    heardFromPage_.start();
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QJsonValue join = object.value(QLatin1String("join"));
    const QJsonValue say = object.value(QLatin1String("say"));
    const QJsonValue resume = object.value(QLatin1String("resume"));
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue after = object.value(QLatin1String("after"));
    if (object.size() == 1 && join.isString()) {
        this->join(join.toString());
    } else if (say.isString() && (object.size() == 1 || (object.size() == 2 && id.isDouble()))) {
        this->say(say.toString(), static_cast<qint64>(id.toDouble()));
    } else if (object.size() == 2 && resume.isString() && after.isDouble()) {
        if (phase_ != Phase::Greeting) {
            sendToPage(pagemessage::refused(pagemessage::REASON_NOT_NOW));
            return;
        }
        emit resumeAsked(this, resume.toString(), static_cast<qint64>(after.toDouble()));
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
    nickname_ = nickname;
    protocol::copyText(request_.nickname, sizeof request_.nickname, wire);
    protocol::copyText(request_.addressText, sizeof request_.addressText, settings_.serverAddress);

    // The token is the session's: whoever has it is this participant.
    const QByteArray random = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                              QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    token_ = QString::fromLatin1(random);
    sendToPage(pagemessage::session(token_));

    // A chat that already runs takes nobody new: asked first, so that the page can
    // say so instead of the Client's line of a closed connection.
    watching_ = true;
    watch_.hold();
    connect(&watch_, &ServerWatch::changed, this, &BrowserSession::onServerState);
    askingServer_ = true;
    if (watch_.known())
        onServerState(watch_.state());
    else
        askTimer_->start(settings_.askServerMs);
}

void BrowserSession::stopWatching() {
    if (!watching_) return;
    watching_ = false;
    disconnect(&watch_, nullptr, this, nullptr);
    watch_.release();
}

void BrowserSession::tellLate(const protocol::ServerState& state) {
    late_ = true;
    const QByteArray late = pagemessage::late(state.phase == protocol::ServerState::Running ? state.live : -1);
    keepInfo(late);
    sendToPage(late);
}

void BrowserSession::onServerState(const protocol::ServerState& state) {
    if (phase_ != Phase::Joining) return;
    if (askingServer_ && !protocol::takesParticipants(state)) {
        askingServer_ = false;
        askTimer_->stop();
        phase_ = Phase::Ended;
        stopWatching();
        releaseServer();
        tellLate(state);
        return;
    }
    if (state.phase == protocol::ServerState::Waiting) {
        waitingCount_ = pagemessage::waitingCount(state.taken, state.wanted);
        sendToPage(waitingCount_);
    }
    if (askingServer_) connectToServer();
}

void BrowserSession::connectToServer() {
    if (!askingServer_ || phase_ != Phase::Joining) return;
    askingServer_ = false;
    askTimer_->stop();
    state_ = std::make_unique<ClientState>();
    initClientState(*state_);
    state_->connectTimeoutMs = settings_.connectTimeoutMs;
    reporter_ = std::make_unique<LoginReporter>(*this);
    request_.dialog = reporter_.get();
    worker_ = std::thread([this] {
        connectionWorkerOnPort(*state_, request_, settings_.serverPort);
        QMetaObject::invokeMethod(this, &BrowserSession::onLoginDone, Qt::QueuedConnection);
    });
}

void BrowserSession::keepInfo(const QByteArray& message) {
    infoLines_.push_back(message);
    if (infoLines_.size() > MAX_KEPT_INFO_LINES) infoLines_.pop_front();
}

void BrowserSession::onLoginLine(const std::string& utf8Text) {
    const QByteArray message = pagemessage::info(QString::fromStdString(utf8Text));
    keepInfo(message);
    sendToPage(message);
    watch_.askSoon();   // the Server may count this participant now
}

void BrowserSession::onLoginTitle(const std::string& utf8Text) {
    title_ = pagemessage::title(QString::fromStdString(utf8Text));
    sendToPage(title_);
}

void BrowserSession::onLoginDone() {
    worker_.join();
    // Turned away by a chat that began meanwhile: said in words as well.
    const bool late = watch_.known() && watch_.state().phase == protocol::ServerState::Running;
    const protocol::ServerState state = watch_.state();
    stopWatching();
    if (browserGone_ || state_->closed) {
        releaseServer();
        phase_ = Phase::Ended;
        if (late)
            tellLate(state);
        else
            sendToPage(pagemessage::failed());
        finishIfDone();
        return;
    }
    startChat();
}

void BrowserSession::startChat() {
    phase_ = Phase::Chatting;
    chatBegan_ = true;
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

void BrowserSession::say(const QString& text, qint64 id) {
    if (phase_ != Phase::Chatting) {
        sendToPage(pagemessage::refused(pagemessage::REASON_NOT_NOW));
        return;
    }
    // A page that came back sends again what it had not seen taken; the bridge
    // took it already when its id is not above the last.
    if (id > 0 && id <= lastSayId_) return;
    if (id > 0) lastSayId_ = id;
    char wire[PAGE_INPUT_CAPACITY];
    const PageInput input = chatTextToWire(text, wire);
    if (input != PageInput::Fits) {
        sendToPage(pagemessage::refused(reasonOf(input)));
        return;
    }
    sayingId_ = id;
    sendChatText(*state_, wire, this);
    sayingId_ = 0;
    followState();
}

void BrowserSession::followState() {
    if (phase_ != Phase::Chatting) return;
    if (state_->closed) {
        endChat();
        return;
    }
    const bool pending = hasPendingTexts(*state_);
    writeNotifier_->setEnabled(pending);
    if (!pending && firstPending_ > 0) {
        firstPending_ = 0;
        sendToPage(pagemessage::sent());
    }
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

void BrowserSession::onPageSocketGone() {
    detach()->deleteLater();
    if (token_.isEmpty()) {
        leave();   // nobody joined: nothing to keep
        return;
    }
    graceTimer_->start(settings_.resumeGraceMs);
}

void BrowserSession::onGraceOver() {
    if (!socket_) leave();
}

void BrowserSession::leave() {
    if (browserGone_) return;
    browserGone_ = true;
    askTimer_->stop();
    askingServer_ = false;
    stopWatching();
    if (phase_ == Phase::Joining && worker_.joinable()) {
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

void BrowserSession::resumeRefused() {
    sendToPage(pagemessage::placeGone());
    // The page may still join afresh, where the chat still waits.
}

void BrowserSession::takeOver(BrowserSession& other, qint64 after) {
    if (QWebSocket* old = detach()) {
        // The same participant in another tab (or a link not yet seen dead): the
        // newest page wins, and the old one is told why it lost the chat.
        old->sendTextMessage(QString::fromUtf8(pagemessage::takenOver()));
        connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
        old->close();
    }
    graceTimer_->stop();
    attach(other.detach());
    other.leave();
    replay(after);
}

void BrowserSession::replay(qint64 after) {
    sendToPage(pagemessage::resumed(nickname_, lastSayId_, lineCount_));
    if (!title_.isEmpty()) sendToPage(title_);
    if (!chatBegan_) {
        for (const QByteArray& info : infoLines_) sendToPage(info);
        if (phase_ == Phase::Joining && !waitingCount_.isEmpty()) sendToPage(waitingCount_);
        if (phase_ == Phase::Ended && !late_) sendToPage(pagemessage::failed());
        return;
    }
    sendToPage(pagemessage::participants(ownIndex_, participants_));
    for (const KeptLine& line : lines_)
        if (line.number > after) sendToPage(line.message);
    if (firstPending_ > 0) sendToPage(pagemessage::pending(firstPending_));
    if (phase_ == Phase::Ended) sendToPage(pagemessage::ended());
}

void BrowserSession::sendLine(QByteArray message) {
    lines_.push_back({lineCount_, message});
    if (lines_.size() > MAX_KEPT_LINES) lines_.pop_front();
    sendToPage(message);
}

// The chat phase's dialog calls.

void BrowserSession::appendLine(int list, const char* utf8Text) {
    if (list == CHAT_LIST) appendChatLine(utf8Text, ChatLineParts{});
}

void BrowserSession::setControlText(int, const char*) {
    // The page empties its own input once it has sent a text.
}

void BrowserSession::showControl(int) {}

void BrowserSession::setTitle(const char* utf8Text) {
    title_ = pagemessage::title(QString::fromUtf8(utf8Text));
    sendToPage(title_);
}

void BrowserSession::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    ++lineCount_;
    const bool own = parts.role == ChatLineRole::Own;
    sendLine(pagemessage::line(utf8Text, parts, lineCount_, own ? sayingId_ : 0));
    // The engine shows an own line once it has tried to send it: what the socket
    // did not take yet waits, and the page shows it pending until it has gone.
    if (own && state_ && hasPendingTexts(*state_)) {
        if (firstPending_ == 0) firstPending_ = lineCount_;
        sendToPage(pagemessage::pending(lineCount_));
    }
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
