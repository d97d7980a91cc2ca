// The login dialog (template 101): takes the nickname and the server's address,
// starts the ConnectionWorker with them, and then shows what the worker reports.
// The nickname and address of the last login that got as far as Done are filled in
// at the next start (QSettings "lanchat"/"lanchat-client", login/...); a server that
// discovery finds fills only an address left at 0.0.0.0.
#pragma once

#include "client_state.h"
#include "engine_calls.h"
#include "template_dialog.h"

class DialogBridge;
class Ipv4Input;
class QCheckBox;
class QLineEdit;
class QPushButton;
class ServerFinder;

// Captions and texts of the login dialog that the program itself writes.
inline constexpr const char* LOGIN_CAPTION = "Чат";
inline constexpr const char* THIS_COMPUTER_TEXT = "IP-адрес этого компьютера";

class LoginDialog : public TemplateDialog {
    Q_OBJECT
public:
    // The settings the last login's nickname and address are kept in.
    static constexpr const char* NICKNAME_KEY = "login/nickname";
    static constexpr const char* ADDRESS_KEY = "login/address";

    // The worker gets `request`, which must live for the whole run, and reports
    // through `bridge`, which this dialog attaches itself to until it ends.
    LoginDialog(ClientState& state, LoginRequest& request, DialogBridge& bridge, const EngineCalls& engine);
    ~LoginDialog() override;

    bool localServer() const { return localServer_; }
    bool started() const { return started_; }

private:
    void checkBoxStep();
    void doneStep();
    // A server found: its address goes into the address control, unless the user
    // has typed one or the login has started.
    void fillFoundAddress(const QString& address);
    // Starts ConnectionWorker detached; a thread that cannot be started is not reported.
    void startWorker();

    ClientState& state_;
    LoginRequest& request_;
    DialogBridge& bridge_;
    EngineCalls engine_;

    bool localServer_ = false;   // the server runs on this computer (check box 1005)
    bool started_ = false;       // the worker has been started; never cleared

    QLineEdit* nickInput_;
    Ipv4Input* addressInput_;
    QCheckBox* localServerCheck_;
    QLineEdit* addressDisplay_;
    QPushButton* doneButton_;
    QLineEdit* nickDisplay_;
    ServerFinder* finder_;
};
