// lanchat-web's HTTP side: the chat page from the program's resources and the
// page's WebSocket, each browser on it one BrowserSession.
//
// Only what the page needs is answered: GET of its few files, and the socket at
// CHAT_SOCKET_PATH. Everything else gets an HTTP error and nothing more; that
// includes a socket's handshake, refused before the socket opens. A request that
// names another site as its Origin is refused (origin_check.h), and so is one
// sent to a name that is not the bridge's own (host_check.h).
#pragma once

#include "browser_session.h"
#include "http_server_base.h"
#include "server_watch.h"

#include <QByteArray>
#include <QHash>
#include <QHttpServerResponder>

#include <string>
#include <vector>

class PageListener;

class WebBridge : public HttpServerBase {
    Q_OBJECT
public:
    explicit WebBridge(const SessionSettings& settings, QObject* parent = nullptr);

    // Answers the connections `listener` takes (it stays the caller's).
    void serve(PageListener* listener);
    // A name the bridge answers to beside its addresses, its host name and localhost.
    void allowHost(const QString& name);

    // The places of the Server that browsers hold.
    const Places& places() const { return places_; }

protected:
    QHttpServerResponder::StatusCode webSocketRefusal(const QHttpServerRequest& request) const override;
    void answer(const QHttpServerRequest& request, QHttpServerResponder& responder) override;

private:
    struct PageFile {
        QByteArray type;
        QByteArray bytes;
    };

    // Ok for a request answered as it asks, else the HTTP error it gets.
    QHttpServerResponder::StatusCode refusal(const QHttpServerRequest& request) const;
    void takeWebSockets();
    void resume(BrowserSession* asking, const QString& token, qint64 after);
    std::vector<std::string> ownNames() const;

    SessionSettings settings_;
    Places places_;
    int sessions_ = 0;
    ServerWatch watch_;
    QList<BrowserSession*> open_;      // every session, with its page or waiting for it
    QHash<QString, PageFile> files_;   // by request path
    PageListener* listener_ = nullptr;
    std::vector<std::string> extraNames_;   // from --allow-host
};

inline constexpr const char* CHAT_SOCKET_PATH = "/chat";
// Open pages at once, joined or not: twice the Server's places, so that pages
// left open in a classroom never keep anyone out, and no more.
inline constexpr int MAX_PAGES = 2 * MAX_CLIENTS;
