// lanchat-web's HTTP side: the chat page from the program's resources and the
// page's WebSocket, each browser on it one BrowserSession.
//
// Only what the page needs is answered: GET of its few files, and the socket at
// CHAT_SOCKET_PATH. Everything else gets an HTTP error and nothing more; that
// includes a socket's handshake, refused before the socket opens. A request that
// names another site as its Origin is refused (origin_check.h).
#pragma once

#include "browser_session.h"
#include "server_watch.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHttpServerResponder>

class WebBridge : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit WebBridge(const SessionSettings& settings, QObject* parent = nullptr);

    // The places of the Server that browsers hold.
    const Places& places() const { return places_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct PageFile {
        QByteArray type;
        QByteArray bytes;
    };

    // Ok for a request answered as it asks, else the HTTP error it gets.
    QHttpServerResponder::StatusCode refusal(const QHttpServerRequest& request) const;
    static bool isWebSocketHandshake(const QHttpServerRequest& request);
    void takeWebSockets();
    void resume(BrowserSession* asking, const QString& token, qint64 after);

    SessionSettings settings_;
    Places places_;
    int sessions_ = 0;
    ServerWatch watch_;
    QList<BrowserSession*> open_;      // every session, with its page or waiting for it
    QHash<QString, PageFile> files_;   // by request path
};

inline constexpr const char* CHAT_SOCKET_PATH = "/chat";
// Open pages at once, joined or not: twice the Server's places, so that pages
// left open in a classroom never keep anyone out, and no more.
inline constexpr int MAX_PAGES = 2 * MAX_CLIENTS;
