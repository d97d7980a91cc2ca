#include "login_dialog.h"

#include "dialog_bridge.h"
#include "input_guard.h"
#include "input_rules.h"
#include "ipv4_input.h"
#include "message_box.h"
#include "server_finder.h"
#include "wire_text.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <cstring>
#include <system_error>
#include <thread>

namespace {

constexpr int LOGIN_WIDTH = 316;
constexpr int LOGIN_HEIGHT = 158;
constexpr int PARTICIPANTS_LIST_EXTENT = 600;    // pixels
constexpr std::size_t ADDRESS_READ_SIZE = 149;   // 148 characters and the zero

// Where the last login's nickname and address are kept for the next start.
QSettings loginSettings() { return QSettings(QStringLiteral("lanchat"), QStringLiteral("lanchat-client")); }

// Like the two helpers below, it makes a widget without a parent; addControl then gives it to the
// dialog, which owns it from there on.
QLabel* staticText(const char* text, bool shown = true) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setVisible(shown);
    return label;
}

QLineEdit* editBox(bool readOnly, bool shown) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(readOnly);
    // A display takes a click, to select and copy, but Tab passes it by.
    if (readOnly) edit->setFocusPolicy(Qt::ClickFocus);
    edit->setVisible(shown);
    return edit;
}

QPushButton* pushButton(const char* text, bool shown) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    makeNonDefault(button);
    button->setVisible(shown);
    return button;
}

}   // namespace

LoginDialog::LoginDialog(ClientState& state, LoginRequest& request, DialogBridge& bridge, const EngineCalls& engine)
    : TemplateDialog(QString::fromUtf8(LOGIN_CAPTION), LOGIN_WIDTH, LOGIN_HEIGHT), state_(state), request_(request),
      bridge_(bridge), engine_(engine) {
    nickInput_ = addControl(LOGIN_NICK_INPUT, editBox(false, true), 114, 16, 100, 14);
    addControl(NO_CONTROL_NUMBER, staticText("Введите свой ник:"), 16, 19, 64, 8);
    addressInput_ = addControl(LOGIN_ADDRESS_INPUT, new Ipv4Input, 114, 33, 100, 15);
    addControl(NO_CONTROL_NUMBER, staticText("Введите IP-адрес сервера:"), 16, 35, 93, 8);
    localServerCheck_ = addControl(LOGIN_LOCAL_SERVER_CHECK,
                                   new QCheckBox(QString::fromUtf8("Сервер установлен на этом компьютере")), 16, 52,
                                   153, 10);
    addressDisplay_ = addControl(LOGIN_ADDRESS_DISPLAY, editBox(true, false), 114, 33, 100, 15);
    doneButton_ = addControl(LOGIN_DONE_BUTTON, pushButton("Готово", true), 224, 16, 78, 32);
    auto* frame = addControl(NO_CONTROL_NUMBER, new QGroupBox(QString::fromUtf8("Заполнение данных")), 7, 7, 302, 64);
    // The frame comes late in the template but must not cover the controls in it.
    frame->lower();
    auto* infoList = addControl(LOGIN_INFO_LIST, new TemplateListBox(nullptr, false, 0), 14, 86, 104, 51);
    // The worker's newest line is the one that matters; a line wider than the list
    // wraps (with large fonts most do), and is shown whole when the mouse rests on it.
    infoList->setFollowsNewestLine(true);
    infoList->setLineToolTips(true);
    infoList->hide();
    addControl(LOGIN_INFO_LABEL, staticText("Информация:", false), 15, 75, 46, 8);
    auto* finalButton = addControl(LOGIN_FINAL_BUTTON, pushButton("", false), 239, 93, 70, 33);
    auto* participants = addControl(LOGIN_PARTICIPANTS_LIST,
                                    new TemplateListBox(nullptr, false, PARTICIPANTS_LIST_EXTENT), 126, 86, 104, 51);
    participants->hide();
    addControl(LOGIN_PARTICIPANTS_LABEL, staticText("Чат с пользователями начат:", false), 127, 75, 101, 8);
    nickDisplay_ = addControl(LOGIN_NICK_DISPLAY, editBox(true, false), 114, 16, 100, 14);

    // What a screen reader calls the controls whose label stands beside them, or none.
    const struct {
        QWidget* control;
        const char* name;
    } names[] = {
        {nickInput_, "Ваш ник"},
        {nickDisplay_, "Ваш ник"},
        {addressInput_, "IP-адрес сервера"},
        {addressDisplay_, "IP-адрес сервера"},
        {infoList, "Информация"},
        {participants, "Чат с пользователями начат"},
    };
    for (const auto& named : names) named.control->setAccessibleName(QString::fromUtf8(named.name));
    for (int part = 0; part < Ipv4Input::FIELD_COUNT; ++part) {
        addressInput_->field(part)->setAccessibleName(QStringLiteral("IP-адрес сервера, число %1").arg(part + 1));
    }

    new InputGuard(nickInput_, inputrules::NICK_INPUT_MAX_BYTES);
    addressDisplay_->setText(QString::fromUtf8(THIS_COMPUTER_TEXT));
    // The last login's nickname and address, to be confirmed with Done or changed.
    const QSettings kept = loginSettings();
    nickInput_->setText(kept.value(QString::fromLatin1(NICKNAME_KEY)).toString());
    nickInput_->selectAll();
    const QString keptAddress = kept.value(QString::fromLatin1(ADDRESS_KEY)).toString();
    if (!keptAddress.isEmpty()) addressInput_->setText(keptAddress);
    nickInput_->setFocus(Qt::OtherFocusReason);

    connect(localServerCheck_, &QCheckBox::clicked, this, &LoginDialog::checkBoxStep);
    connect(doneButton_, &QPushButton::clicked, this, &LoginDialog::doneStep);
    connect(finalButton, &QPushButton::clicked, this, [this] { done(0); });

    finder_ = new ServerFinder(engine_.startServerDiscovery, this, this);
    connect(finder_, &ServerFinder::serverChosen, this, &LoginDialog::fillFoundAddress);

    bridge_.attach(this, this);
    // An ended dialog takes no more changes from the worker.
    connect(this, &QDialog::finished, this, [this] { bridge_.detach(); });
}

// Covers a dialog destroyed without having finished. It runs while the controls and the base class
// still exist, so the bridge lets go before they disappear.
LoginDialog::~LoginDialog() { bridge_.detach(); }

void LoginDialog::checkBoxStep() {
    if (started_) {
        // The choice is frozen once the worker runs.
        localServerCheck_->setChecked(localServer_);
        return;
    }
    // The flag is toggled and not read from the box. The two agree because both start out false
    // and each click changes both.
    localServer_ = !localServer_;
    addressInput_->setVisible(!localServer_);
    addressDisplay_->setVisible(localServer_);
}

void LoginDialog::fillFoundAddress(const QString& address) {
    if (!started_ && addressInput_->text() == QStringLiteral("0.0.0.0")) addressInput_->setText(address);
}

void LoginDialog::doneStep() {
    if (started_) {
        return;
    }
    char nickname[NICK_SIZE] = {};
    const std::size_t length = toWire(nickInput_->text(), nickname, sizeof nickname);
    const inputrules::NicknameFault fault = inputrules::nicknameFault(nickname, length);
    if (fault != inputrules::NicknameFault::None) {
        showMessageBox(this, QString::fromUtf8(inputrules::nicknameFaultText(fault)),
                       QString::fromUtf8(inputrules::nicknameFaultCaption(fault)),
                       fault == inputrules::NicknameFault::Empty ? BoxStacking::Ordinary : BoxStacking::StaysOnTop);
        nickInput_->setFocus(Qt::OtherFocusReason);
        return;
    }
    char address[ADDRESS_READ_SIZE] = {};
    if (!localServer_) {
        toWire(addressInput_->text(), address, sizeof address);
        if (std::strcmp(address, "0.0.0.0") == 0) {
            showMessageBox(this, QString::fromUtf8("Заполните поле \"IP-адрес\""),
                           QString::fromUtf8("Заполнены не все поля"), BoxStacking::Ordinary);
            addressInput_->setFocus(Qt::OtherFocusReason);
            return;
        }
    }

    nickDisplay_->setText(fromWire(nickname));
    nickInput_->hide();
    nickDisplay_->show();
    addressDisplay_->show();
    control(LOGIN_INFO_LABEL)->show();
    control(LOGIN_INFO_LIST)->show();
    if (!localServer_) {
        addressDisplay_->setText(fromWire(address));
        addressInput_->hide();
    }
    // From here on the choice is frozen and Done does nothing: both say so. The
    // focus leaves Done for the next control, the information list.
    localServerCheck_->setEnabled(false);
    doneButton_->setEnabled(false);

    QSettings kept = loginSettings();
    kept.setValue(QString::fromLatin1(NICKNAME_KEY), fromWire(nickname));
    if (!localServer_) kept.setValue(QString::fromLatin1(ADDRESS_KEY), fromWire(address));

    static_assert(sizeof nickname == sizeof request_.nickname);
    static_assert(sizeof address <= sizeof request_.addressText);
    std::memcpy(request_.nickname, nickname, sizeof nickname);
    std::memcpy(request_.addressText, address, sizeof address);
    request_.dialog = &bridge_;

    finder_->stop();   // the information list is the worker's from here on
    startWorker();
    started_ = true;
}

void LoginDialog::startWorker() {
    if (engine_.connectionWorker == nullptr) {
        return;
    }
    try {
        // std::thread copies its arguments, so std::ref is needed for the worker to use the
        // caller's own state and request. As the thread is detached and nobody joins it, both
        // objects must outlive this dialog.
        std::thread(engine_.connectionWorker, std::ref(state_), std::ref(request_)).detach();
    } catch (const std::system_error&) {
        // Without a worker the dialog stays as it is until the user ends it.
    }
}
