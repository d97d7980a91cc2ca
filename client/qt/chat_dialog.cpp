#include "chat_dialog.h"

#include "wire_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>

namespace {

constexpr int CHAT_WIDTH = 389;
constexpr int CHAT_HEIGHT = 206;

}  // namespace

ChatDialog::ChatDialog(ClientState& state, const EngineCalls& engine)
    : TemplateDialog(QStringLiteral("Чат"), CHAT_WIDTH, CHAT_HEIGHT), state_(state), engine_(engine) {
    messageInput_ = addControl(CHAT_INPUT, new QLineEdit, 7, 172, 323, 14);
    auto* sendButton = addControl(CHAT_SEND_BUTTON, new QPushButton(QStringLiteral("Отправить")), 332, 172, 50, 14);
    makeNonDefault(sendButton);
    auto* chatList = addControl(CHAT_LIST, new TemplateListBox(nullptr, true, 0), 7, 7, 375, 165);
    chatList->setFollowsNewestLine(true);
    for (QWidget* widget : {static_cast<QWidget*>(messageInput_), static_cast<QWidget*>(sendButton),
                            static_cast<QWidget*>(chatList)}) {
        widget->installEventFilter(this);
    }
    connect(sendButton, &QPushButton::clicked, this, &ChatDialog::sendStep);

    // The nickname is plain text in the title, whatever it holds.
    setWindowTitle(QStringLiteral("Чат (") + fromWire(state_.nicknames[state_.ownIndex]) + QLatin1Char(')'));
    messageInput_->setFocus(Qt::OtherFocusReason);

    const net::Socket socket = currentSocket(state_);
    if (socket != net::NO_SOCKET) {
        socketNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(socketNotifier_, &QSocketNotifier::activated, this, &ChatDialog::onSocketReadable);
        writeNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        writeNotifier_->setEnabled(false);
        connect(writeNotifier_, &QSocketNotifier::activated, this, &ChatDialog::onSocketWritable);
    }
    followClosed();
}

bool ChatDialog::receiving() const { return socketNotifier_ != nullptr && socketNotifier_->isEnabled(); }

void ChatDialog::onSocketReadable() {
    auto* chatList = control<TemplateListBox>(CHAT_LIST);
    const int linesBefore = chatList->count();
    if (!state_.closed && engine_.pollAndReceive != nullptr) {
        engine_.pollAndReceive(state_, this);
    }
    followClosed();
    followPendingTexts();
    if (chatList->count() > linesBefore && !isActiveWindow()) {
        flagNewLines();
    }
}

void ChatDialog::flagNewLines() { QApplication::alert(this); }

void ChatDialog::onSocketWritable() {
    if (!state_.closed && engine_.sendPendingTexts != nullptr) {
        engine_.sendPendingTexts(state_, this);
    }
    followClosed();
    followPendingTexts();
}

void ChatDialog::followPendingTexts() {
    if (writeNotifier_ != nullptr) {
        writeNotifier_->setEnabled(!state_.closed && engine_.hasPendingTexts != nullptr &&
                                   engine_.hasPendingTexts(state_));
    }
}

void ChatDialog::followClosed() {
    if (state_.closed && socketNotifier_ != nullptr) {
        socketNotifier_->setEnabled(false);
    }
}

void ChatDialog::sendStep() {
    if (state_.closed) {
        return;
    }
    char text[CHAT_TEXT_MAX_LENGTH + 1] = {};
    toWire(messageInput_->text(), text, sizeof text);
    if (text[0] == '\0' || engine_.sendChatText == nullptr) {
        return;
    }
    engine_.sendChatText(state_, text, this);
    followClosed();
    followPendingTexts();
}

bool ChatDialog::handleKey(const QKeyEvent& key, const QObject* target) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        sendStep();
        return true;
    case Qt::Key_Space:
        // A blank in the middle of a sentence is text, even once the chat has closed:
        // the dialog must not end and take the transcript with it.
        if (target == messageInput_ && !messageInput_->text().isEmpty()) {
            return false;
        }
        if (state_.closed) {
            done(0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool ChatDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent*>(event), watched)) {
        return true;
    }
    return TemplateDialog::eventFilter(watched, event);
}

void ChatDialog::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(*event, this)) {
        TemplateDialog::keyPressEvent(event);
    }
}
