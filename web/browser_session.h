// One browser on the chat page, and the Server connection it joins with.
//
// To the Server the browser is one more Client: the engine's login runs on a
// worker thread as the Client's ConnectionWorker does (connect, nickname, roster,
// with the same progress lines), and the chat then runs on the bridge's thread
// through the engine's own traffic: a read notifier on the connection runs
// pollAndReceive, and every text the page sends goes through sendChatText. The
// engine's dialog calls become messages to the page (page_messages.h).
//
// A browser that goes away is a participant that leaves: its connection to the
// Server is closed at once, or, while the login still waits for its roster, shut
// down so that the worker wakes and ends. The session is deleted only once its
// worker has ended.
#pragma once

#include "client_state.h"
#include "dialog_port.h"
#include "login.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QSocketNotifier;
class QWebSocket;

// The Server's places that browsers hold, shared by every session of a bridge.
struct Places {
    int taken = 0;
    int limit = MAX_CLIENTS;
};

struct SessionSettings {
    const char* serverAddress = "127.0.0.1";   // as --server gives it
    int serverPort = CHAT_PORT;
    int connectTimeoutMs = CONNECT_TIMEOUT_MS;
};

class BrowserSession : public QObject, public DialogPort {
    Q_OBJECT
public:
    // Takes the socket over; the session ends (finished) when the browser goes.
    BrowserSession(QWebSocket* socket, const SessionSettings& settings, Places& places, QObject* parent);
    ~BrowserSession() override;

    // The chat phase's dialog calls, on the bridge's thread.
    void appendLine(int list, const char* utf8Text) override;
    void setControlText(int control, const char* utf8Text) override;
    void showControl(int control) override;
    void setTitle(const char* utf8Text) override;
    void appendChatLine(const char* utf8Text, const ChatLineParts& parts) override;
    void chatStarted(const ChatRoster& roster) override;
    void participantLeft(int index, const char* utf8Nickname, int remaining) override;

signals:
    // The browser has gone and nothing runs any more: the session may be deleted.
    void finished(BrowserSession* session);

private:
    class LoginReporter;
    enum class Phase {
        Greeting,   // the page is open, nobody has joined
        Joining,    // the worker connects and waits for the roster
        Chatting,   // the chat runs on this thread
        Ended       // no Server connection any more; the page keeps what it shows
    };

    void onBrowserMessage(const QString& message);
    void onBrowserGone();
    void join(const QString& nickname);
    void say(const QString& text);

    // Back on this thread once the worker has ended.
    void onLoginLine(const std::string& utf8Text);
    void onLoginTitle(const std::string& utf8Text);
    void onLoginDone();

    void startChat();
    void onServerReadable();
    void onServerWritable();
    // After every engine call: the write notifier, the end.
    void followState();
    void endChat();
    void releaseServer();
    void sendToPage(const QByteArray& message);
    void finishIfDone();

    QWebSocket* socket_;
    SessionSettings settings_;
    Places& places_;
    Phase phase_ = Phase::Greeting;
    bool holdsPlace_ = false;
    bool browserGone_ = false;

    std::unique_ptr<ClientState> state_;
    LoginRequest request_;
    std::unique_ptr<LoginReporter> reporter_;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};   // set on this thread, read by the worker

    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    int ownIndex_ = -1;
    QStringList participants_;   // by index, as the page was last told; "" for one who left
};
