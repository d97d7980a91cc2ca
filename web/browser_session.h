// One browser on the chat page, and the Server connection it joins with.
//
// To the Server the browser is one more Client: the engine's login runs on a
// worker thread as the Client's ConnectionWorker does (connect, nickname, roster,
// with the same progress lines), and the chat then runs on the bridge's thread
// through the engine's own traffic: a read notifier on the connection runs
// pollAndReceive, and every text the page sends goes through sendChatText. The
// engine's dialog calls become messages to the page (page_messages.h).
//
// A page's socket that goes is not yet a participant that leaves: phones sleep,
// browsers reload and Wi-Fi drops. Once joined, the session keeps its Server
// connection for a grace period (resumeGraceMs) with no page at all, keeps what
// happened meanwhile (the state, and the last MAX_KEPT_LINES lines), and a page
// that comes back with the session's token (its own sessionStorage) takes it over
// and is told all it missed. Only when the grace period ends does the participant
// leave: its connection to the Server is closed, or, while the login still waits
// for its roster, shut down so that the worker wakes and ends. The session is
// deleted only once its worker has ended.
//
// The page's socket is pinged; one that has not answered for LINK_DEAD_AFTER_MS
// is taken for dead, which starts the grace period.
#pragma once

#include "bridge_options.h"
#include "client_state.h"
#include "dialog_port.h"
#include "login.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>

class QSocketNotifier;
class QTimer;
class QWebSocket;
class ServerWatch;
namespace protocol {
struct ServerState;
}

// The page's socket is pinged this often, and taken for dead after this long
// without an answer (or anything else from the page).
inline constexpr int PING_INTERVAL_MS = 10 * 1000;
inline constexpr int LINK_DEAD_AFTER_MS = 25 * 1000;
// The chat lines a session keeps for a page that comes back: a reload is shown
// this many, a page that was away gets those it missed among them.
inline constexpr int MAX_KEPT_LINES = 1000;
// The login's progress lines kept for a page that comes back while waiting.
inline constexpr int MAX_KEPT_INFO_LINES = 32;

// The Server's places that browsers hold, shared by every session of a bridge.
struct Places {
    int taken = 0;
    int limit = MAX_CLIENTS;
};

struct SessionSettings {
    const char* serverAddress = "127.0.0.1";   // as --server gives it
    int serverPort = CHAT_PORT;
    int connectTimeoutMs = CONNECT_TIMEOUT_MS;
    int resumeGraceMs = RESUME_GRACE_SECONDS * 1000;
    int pingIntervalMs = PING_INTERVAL_MS;
    int linkDeadAfterMs = LINK_DEAD_AFTER_MS;
    // How long a join waits for the Server's discovery answer before it connects anyway.
    int askServerMs = 600;
};

class BrowserSession : public QObject, public DialogPort {
    Q_OBJECT
public:
    // Takes the socket over; the session ends (finished) when the browser goes,
    // or, once joined, when it has not come back within the grace period.
    BrowserSession(QWebSocket* socket, const SessionSettings& settings, Places& places, ServerWatch& watch,
                   QObject* parent);
    ~BrowserSession() override;

    // What a page that comes back names its session by.
    const QString& token() const { return token_; }
    // The page of `other` (a fresh session that asked to resume this one) takes this
    // session over; `after` is the last line number that page has shown. The old
    // page, if still there, is told it was taken over. `other` then finishes.
    void takeOver(BrowserSession& other, qint64 after);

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
    // The page asks to come back to the session of `token` (WebBridge finds it and
    // calls takeOver, or resumeRefused when there is none).
    void resumeAsked(BrowserSession* session, const QString& token, qint64 after);

public:
    // No session has the token any more: the page is told its place is gone.
    void resumeRefused();

private:
    class LoginReporter;
    enum class Phase {
        Greeting,   // the page is open, nobody has joined
        Joining,    // the worker connects and waits for the roster
        Chatting,   // the chat runs on this thread
        Ended       // no Server connection any more; the page keeps what it shows
    };

    void attach(QWebSocket* socket);
    QWebSocket* detach();
    void onBrowserMessage(const QString& message);
    void onPageSocketGone();
    void onGraceOver();
    void leave();
    void pingPage();
    void join(const QString& nickname);
    void connectToServer();
    void onServerState(const protocol::ServerState& state);
    void stopWatching();
    void tellLate(const protocol::ServerState& state);
    void say(const QString& text, qint64 id);
    // Tells the page what it missed: the state, then the kept lines after `after`.
    void replay(qint64 after);
    void keepInfo(const QByteArray& message);
    void sendLine(QByteArray message);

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

    QWebSocket* socket_ = nullptr;   // none while the page is away
    SessionSettings settings_;
    Places& places_;
    ServerWatch& watch_;
    Phase phase_ = Phase::Greeting;
    bool holdsPlace_ = false;
    bool browserGone_ = false;   // for good: the grace period is over, or the page never joined
    bool watching_ = false;      // holds the server watch while waiting
    bool chatBegan_ = false;
    bool late_ = false;           // turned away: the chat had begun
    bool askingServer_ = false;   // a join waits for the discovery answer
    QString token_;               // "" until joined
    QString nickname_;
    QTimer* graceTimer_ = nullptr;
    QTimer* pingTimer_ = nullptr;
    QTimer* askTimer_ = nullptr;
    QElapsedTimer heardFromPage_;

    // What a page that comes back is told.
    struct KeptLine {
        qint64 number;
        QByteArray message;
    };
    std::deque<KeptLine> lines_;
    qint64 lineCount_ = 0;
    std::deque<QByteArray> infoLines_;
    QByteArray title_;
    QByteArray waitingCount_;
    qint64 lastSayId_ = 0;      // the last text id the page sent
    qint64 sayingId_ = 0;       // the id of the text under way in sendChatText
    qint64 firstPending_ = 0;   // the first own line not yet all sent, 0 for none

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
