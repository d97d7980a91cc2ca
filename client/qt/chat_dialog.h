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
//
// The window grows: the list takes the room, the input and Send stay along its
// bottom edge, and it is never smaller than its template, nor than the screen's
// room where the template is larger (large fonts). Its size and place are
// remembered for the next start (QSettings "lanchat"/"lanchat-client",
// chatWindow/geometry). The input takes only what one text carries (InputGuard),
// and a small counter at its right end says how many bytes are left once few are.
// Once the chat has closed input and Send look disabled; what was typed stays and
// can still be edited, nothing is sent.
//
// The keyboard stays in the input: PageUp and PageDown there scroll the list,
// Ctrl+End brings it to the newest line, and clicking the unseen-lines sign leaves
// the focus where it was. Leaving a running chat (Esc, the close box) asks first
// when a text is typed but not sent, and writes the transcript's last line.
//
// Beside the list the participants are shown, those who left marked so; a line
// that names the user's own nickname is set apart; a date line comes between the
// lines of two days. A line from somebody else while the window is not active also
// raises a desktop notification (the freedesktop service over D-Bus, when the
// session has one). A second Client of the same user opens its window offset from
// the first: each open window holds a numbered lock file in the runtime folder.
#pragma once

#include "chat_aids.h"
#include "client_state.h"
#include "engine_calls.h"
#include "template_dialog.h"

#include <QDate>

class ChatListBox;
class InputGuard;
class QLabel;
class QLineEdit;
class QListWidget;
class QLockFile;
class QPushButton;
class QSocketNotifier;

class ChatDialog : public TemplateDialog {
    Q_OBJECT
public:
    ChatDialog(ClientState& state, const EngineCalls& engine);
    ~ChatDialog() override;

    // Whether traffic is still watched for (off once the chat has closed).
    bool receiving() const;

    // The message input's guard, for tests.
    const InputGuard* inputGuard() const { return inputGuard_; }
    // The bytes-left counter in the input, for tests: hidden while many are left.
    const QLabel* bytesLeftCounter() const { return bytesLeft_; }

    // Fewer bytes left than this in the input shows the counter.
    static constexpr int BYTES_LEFT_SHOWN_BELOW = 21;
    // The question asked before leaving a chat with a text typed and not sent.
    static const char* const LEAVE_QUESTION;

    // The settings the window's size and place are kept in.
    static const char* const GEOMETRY_KEY;

    // Which of the user's open chat windows this is: 0 for the first.
    int windowSlot() const { return windowSlot_; }

    void done(int result) override;
    // Esc and the close box.
    void reject() override;

    // DialogPort: the lines and what happened in the chat.
    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;
    void chatStarted(const ChatRoster& roster) override;
    void participantLeft(int index, const char* utf8Nickname, int remaining) override;
    void chatLine(const ChatLineEvent& line) override;

protected:
    // Somebody wrote while the user is in another window: the desktop marks the
    // dialog (a blinking task bar entry, an urgency hint) until it is activated.
    virtual void flagNewLines();
    // The same, as a desktop notification with who wrote and what.
    virtual void notifyDesktop(const QString& summary, const QString& body);
    // Today's date, for the date line; a test sets its own.
    virtual QDate today() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;


private:
    void sendStep();
    void onSocketReadable();
    void onSocketWritable();
    // Watches for room in the socket exactly while texts wait to be written.
    void followPendingTexts();
    // Stops watching the socket once the chat has closed, and lets input and Send look so.
    void followClosed();
    // Puts the controls at their template places, moved and grown with the window.
    void layOutControls();
    void rememberGeometry() const;
    // Keeps the minimum and the size within the screen's room.
    void fitToScreen();
    void showBytesLeft();
    // Whether the user, asked, wants to leave with the unsent text; true when nothing is typed.
    bool leaveWithTypedText();
    // Takes the first free window slot; the slots' lock files live while the dialog does.
    void takeWindowSlot();
    void showPerson(int row);
    // Enter sends and, after the chat closed, the space bar ends the dialog unless it
    // is typed into a message under way. `target` is the control the key goes to.
    bool handleKey(const QKeyEvent& key, const QObject* target);

    ClientState& state_;
    EngineCalls engine_;
    QLineEdit* messageInput_;
    QPushButton* sendButton_;
    ChatListBox* chatList_;
    QListWidget* peopleList_;
    ChatPeople people_;
    ChatDay lastDay_;
    int windowSlot_ = 0;
    QLockFile* slotLock_ = nullptr;
    InputGuard* inputGuard_;
    bool geometryRestored_ = false;   // opened where the user left it last time
    QSocketNotifier* socketNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QLabel* bytesLeft_;
    bool closedShown_ = false;   // input and Send look disabled
};
