// The chat dialog (template 102): the chat list, the message input and Send.
//
// Traffic runs on the dialog's thread: a read notifier on the engine's socket
// runs pollAndReceive whenever data or the end of the connection is waiting, and
// Send or Enter, wherever the focus is in the dialog, runs sendChatText. Nothing
// waits for the network: texts the socket could not take at once are written by
// sendPendingTexts from a write notifier, on only while they wait. Once the
// chat has closed the notifier is off, Send and Enter do nothing, and the space
// bar ends the dialog as the last line in the list promises, except while the
// user is typing a message: then it is a blank in the text.
#pragma once

#include "client_state.h"
#include "engine_calls.h"
#include "template_dialog.h"

class QLineEdit;
class QSocketNotifier;

class ChatDialog : public TemplateDialog {
    Q_OBJECT
public:
    ChatDialog(ClientState& state, const EngineCalls& engine);

    // Whether traffic is still watched for (off once the chat has closed).
    bool receiving() const;

protected:
    // Somebody wrote while the user is in another window: the desktop marks the
    // dialog (a blinking task bar entry, an urgency hint) until it is activated.
    virtual void flagNewLines();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sendStep();
    void onSocketReadable();
    void onSocketWritable();
    // Watches for room in the socket exactly while texts wait to be written.
    void followPendingTexts();
    // Stops watching the socket once the chat has closed.
    void followClosed();
    // Enter sends and, after the chat closed, the space bar ends the dialog unless it
    // is typed into a message under way. `target` is the control the key goes to.
    bool handleKey(const QKeyEvent& key, const QObject* target);

    ClientState& state_;
    EngineCalls engine_;
    QLineEdit* messageInput_;
    QSocketNotifier* socketNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
};
