#include "chat_dialog.h"

#include "chat_list_box.h"
#include "chat_record.h"
#include "input_guard.h"
#include "input_rules.h"
#include "traffic.h"
#include "wire_text.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int CHAT_WIDTH = 389;
constexpr int CHAT_HEIGHT = 206;

// The template's places, in dialog units.
constexpr QRect INPUT_PLACE(7, 172, 323, 14);
constexpr QRect SEND_PLACE(332, 172, 50, 14);
constexpr QRect LIST_PLACE(7, 7, 297, 165);
constexpr QRect PEOPLE_PLACE(307, 7, 75, 165);
constexpr int WINDOW_SLOTS = 16;   // the user's chat windows that open offset from each other
constexpr int SLOT_STEP_UNITS = 14;

QSettings clientSettings() { return QSettings(QStringLiteral("lanchat"), QStringLiteral("lanchat-client")); }

// The colours of a disabled control on an enabled one that keeps the focus and its text.
void lookDisabled(QWidget* widget) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText, QPalette::Button,
                                     QPalette::ButtonText, QPalette::PlaceholderText}) {
        const QColor disabled = palette.color(QPalette::Disabled, role);
        palette.setColor(QPalette::Active, role, disabled);
        palette.setColor(QPalette::Inactive, role, disabled);
    }
    widget->setPalette(palette);
}

}   // namespace

const char* const ChatDialog::GEOMETRY_KEY = "chatWindow/geometry";
const char* const ChatDialog::LEAVE_QUESTION = "Набранный текст не отправлен. Выйти из чата?";

ChatDialog::ChatDialog(ClientState& state, const EngineCalls& engine)
    : TemplateDialog(QStringLiteral("Чат"), CHAT_WIDTH, CHAT_HEIGHT), state_(state), engine_(engine) {
    messageInput_ = addControl(CHAT_INPUT, new QLineEdit, 7, 172, 323, 14);
    inputGuard_ = new InputGuard(messageInput_, inputrules::CHAT_INPUT_MAX_BYTES);
    sendButton_ = addControl(CHAT_SEND_BUTTON, new QPushButton(QStringLiteral("Отправить")), 332, 172, 50, 14);
    makeNonDefault(sendButton_);
    chatList_ = addControl(CHAT_LIST, new ChatListBox, 7, 7, 297, 165);
    peopleList_ = addControl(CHAT_PEOPLE_LIST, new QListWidget, 307, 7, 75, 165);
    peopleList_->setSelectionMode(QAbstractItemView::NoSelection);
    peopleList_->setFocusPolicy(Qt::NoFocus);
    peopleList_->setToolTip(QStringLiteral("Участники чата"));
    // What a screen reader calls them: the template has no labels beside them.
    messageInput_->setAccessibleName(QStringLiteral("Сообщение"));
    chatList_->setAccessibleName(QStringLiteral("Переписка"));
    peopleList_->setAccessibleName(QStringLiteral("Участники чата"));
    bytesLeft_ = new QLabel(messageInput_);
    bytesLeft_->setAccessibleName(QStringLiteral("Осталось знаков"));
    bytesLeft_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bytesLeft_->setForegroundRole(QPalette::PlaceholderText);
    bytesLeft_->hide();
    connect(messageInput_, &QLineEdit::textChanged, this, &ChatDialog::showBytesLeft);
    // A click on the sign would give the focus to the list under it: the typing goes on.
    connect(chatList_->unseenSign(), &QPushButton::pressed, this,
            [this] { messageInput_->setFocus(Qt::OtherFocusReason); });
    for (QWidget* widget :
         {static_cast<QWidget*>(messageInput_), static_cast<QWidget*>(sendButton_), static_cast<QWidget*>(chatList_)}) {
        widget->installEventFilter(this);
    }
    connect(sendButton_, &QPushButton::clicked, this, &ChatDialog::sendStep);

    // Resizable and maximisable, never below the template's size.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    geometryRestored_ = restoreGeometry(clientSettings().value(QString::fromLatin1(GEOMETRY_KEY)).toByteArray());
    takeWindowSlot();
    fitToScreen();

    // The nickname is plain text in the title, whatever it holds.
    beginChat(state_, this);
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

ChatDialog::~ChatDialog() { delete slotLock_; }

void ChatDialog::takeWindowSlot() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    for (int slot = 0; slot < WINDOW_SLOTS; ++slot) {
        auto* lock = new QLockFile(folder + QStringLiteral("/lanchat-chat-window-%1.lock").arg(slot));
        // A slot is free only once its holder has ended, however long its window was open.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            windowSlot_ = slot;
            slotLock_ = lock;
            return;
        }
        delete lock;
    }
    windowSlot_ = 0;   // all taken: opens where the first does
}

bool ChatDialog::receiving() const { return socketNotifier_ != nullptr && socketNotifier_->isEnabled(); }

void ChatDialog::onSocketReadable() {
    const int linesBefore = chatList_->count();
    if (!state_.closed && engine_.pollAndReceive != nullptr) {
        engine_.pollAndReceive(state_, this);
    }
    followClosed();
    followPendingTexts();
    if (chatList_->count() > linesBefore && !isActiveWindow()) {
        flagNewLines();
    }
}

QDate ChatDialog::today() const { return QDate::currentDate(); }

void ChatDialog::appendChatLine(const char* utf8Text, const ChatLineParts& parts) {
    const QDate date = today();
    char dayLine[96];
    if (dayLineDue(lastDay_, date.year(), date.month(), date.day(), dayLine, sizeof dayLine)) {
        TemplateDialog::appendChatLine(dayLine, ChatLineParts{});
    }
    TemplateDialog::appendChatLine(utf8Text, parts);
}

void ChatDialog::chatStarted(const ChatRoster& roster) {
    startPeople(people_, roster);
    peopleList_->clear();
    for (int row = 0; row < people_.count; ++row) {
        peopleList_->addItem(QString());
        showPerson(row);
    }
}

void ChatDialog::participantLeft(int index, const char* utf8Nickname, int remaining) {
    (void)utf8Nickname;
    (void)remaining;
    const int row = markGone(people_, index);
    if (row >= 0) showPerson(row);
}

void ChatDialog::showPerson(int row) {
    QListWidgetItem* item = peopleList_->item(row);
    const ChatPerson& person = people_.rows[row];
    char text[PEOPLE_NICK_SIZE + 32];
    personText(person, text, sizeof text);
    item->setText(QString::fromUtf8(text));
    item->setToolTip(item->text());   // a long nickname is wider than the panel
    QFont font = peopleList_->font();
    font.setBold(person.own);
    font.setItalic(person.gone);
    item->setFont(font);
    item->setForeground(
        peopleList_->palette().color(person.gone ? QPalette::Disabled : QPalette::Active, QPalette::Text));
}

void ChatDialog::chatLine(const ChatLineEvent& line) {
    if (line.own) return;
    if (mentionsNickname(line.text, ownNickname(people_))) chatList_->markMention(chatList_->count() - 1);
    if (!isActiveWindow()) {
        notifyDesktop(QString::fromUtf8(line.nickname), QString::fromUtf8(line.text));
    }
}

void ChatDialog::notifyDesktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << windowTitle() << 0U << QStringLiteral("lanchat-client") << summary << body << QStringList()
           << QVariantMap{{QStringLiteral("category"), QStringLiteral("im.received")}} << -1;
    // Never waits: a session without the service costs nothing but the message.
    bus.call(notify, QDBus::NoBlock);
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
    if (!state_.closed) {
        return;
    }
    if (socketNotifier_ != nullptr) {
        socketNotifier_->setEnabled(false);
    }
    // The input keeps its text and the focus, so that a blank typed next is still no
    // command to end, and it can still be edited down to nothing: then the space bar
    // ends the dialog as the last line says.
    if (!closedShown_) {
        closedShown_ = true;
        lookDisabled(messageInput_);
        sendButton_->setEnabled(false);
    }
}

void ChatDialog::showBytesLeft() {
    const QString text = messageInput_->text();
    char wire[inputrules::CHAT_INPUT_MAX_BYTES + 1];
    const std::size_t used = inputrules::toWire(reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<std::size_t>(text.size()), wire, sizeof wire)
                                 .characters;
    const int left = static_cast<int>(inputrules::CHAT_INPUT_MAX_BYTES) - static_cast<int>(used);
    if (left >= BYTES_LEFT_SHOWN_BELOW) {
        bytesLeft_->hide();
        messageInput_->setTextMargins(0, 0, 0, 0);
        return;
    }
    bytesLeft_->setText(QString::number(left < 0 ? 0 : left));
    bytesLeft_->setToolTip(QStringLiteral("Осталось знаков: ") + bytesLeft_->text());
    const int width = bytesLeft_->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 6;
    bytesLeft_->setGeometry(messageInput_->width() - width - 4, 0, width, messageInput_->height());
    // The text ends before the counter, never under it.
    messageInput_->setTextMargins(0, 0, width + 4, 0);
    bytesLeft_->show();
}

void ChatDialog::fitToScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) return;
    // Before the window is shown its frame is not known: room for a usual one.
    QSize frame = frameGeometry().size() - size();
    if (!isVisible()) frame = QSize(16, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16);
    const QRect available = screen->availableGeometry();
    const QSize room = available.size() - frame;
    const QSize templateSize(units().toPixelsX(CHAT_WIDTH), units().toPixelsY(CHAT_HEIGHT));
    setMinimumSize(templateSize.boundedTo(room));
    if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
    if (!isVisible()) return;
    // Whole within the room: a window centred before it was made smaller may stick out.
    const QRect outer = frameGeometry();
    QPoint corner = outer.topLeft();
    corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - outer.width())));
    corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - outer.height())));
    if (corner != outer.topLeft()) move(corner);
}

void ChatDialog::layOutControls() {
    const QSize grown = size() - QSize(units().toPixelsX(CHAT_WIDTH), units().toPixelsY(CHAT_HEIGHT));
    const auto place = [this](const QRect& unitsRect) {
        return units().toPixels(unitsRect.x(), unitsRect.y(), unitsRect.width(), unitsRect.height());
    };
    chatList_->setGeometry(place(LIST_PLACE).adjusted(0, 0, grown.width(), grown.height()));
    peopleList_->setGeometry(place(PEOPLE_PLACE).translated(grown.width(), 0).adjusted(0, 0, 0, grown.height()));
    messageInput_->setGeometry(place(INPUT_PLACE).translated(0, grown.height()).adjusted(0, 0, grown.width(), 0));
    sendButton_->setGeometry(place(SEND_PLACE).translated(grown.width(), grown.height()));
    showBytesLeft();
}

void ChatDialog::resizeEvent(QResizeEvent* event) {
    TemplateDialog::resizeEvent(event);
    layOutControls();
}

void ChatDialog::showEvent(QShowEvent* event) {
    if (geometryRestored_) {
        QDialog::showEvent(event);   // where the user left it, not centred
    } else {
        TemplateDialog::showEvent(event);
    }
    if (windowSlot_ > 0 && !event->spontaneous() && screen() != nullptr) {
        const QRect area = screen()->availableGeometry();
        const QRect frame = frameGeometry();
        const WindowRect moved = offsetForSlot(WindowRect{frame.x(), frame.y(), frame.width(), frame.height()},
                                               windowSlot_, units().toPixelsY(SLOT_STEP_UNITS),
                                               WindowRect{area.x(), area.y(), area.width(), area.height()});
        move(moved.left, moved.top);
    }
    fitToScreen();
}

void ChatDialog::rememberGeometry() const {
    QSettings settings = clientSettings();
    settings.setValue(QString::fromLatin1(GEOMETRY_KEY), saveGeometry());
}

bool ChatDialog::leaveWithTypedText() {
    if (messageInput_->text().isEmpty()) return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), QString::fromUtf8(LEAVE_QUESTION),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Выйти"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Остаться"));
    // Enter or Esc on the question keeps the text: leaving takes a choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void ChatDialog::reject() {
    if (!state_.closed) {
        if (!leaveWithTypedText()) return;
        recordLeaving(state_);
    }
    TemplateDialog::reject();
}

void ChatDialog::done(int result) {
    rememberGeometry();
    TemplateDialog::done(result);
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
    // What was just sent is to be seen, as in every chat program.
    chatList_->scrollToNewestLine();
    followClosed();
    followPendingTexts();
}

bool ChatDialog::handleKey(const QKeyEvent& key, const QObject* target) {
    switch (key.key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The input has no use for them: they page through the conversation.
        if (target != messageInput_) return false;
        chatList_->verticalScrollBar()->triggerAction(key.key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return true;
    case Qt::Key_End:
        if (target != messageInput_ || !(key.modifiers() & Qt::ControlModifier)) return false;
        chatList_->scrollToNewestLine();
        return true;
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
    // What reaches the dialog itself came up from a control that left the key alone:
    // it was meant for that control.
    if (!handleKey(*event, focusWidget() != nullptr ? focusWidget() : this)) {
        TemplateDialog::keyPressEvent(event);
    }
}
