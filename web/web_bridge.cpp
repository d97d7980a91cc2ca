#include "web_bridge.h"

#include "origin_check.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QWebSocket>

namespace {

using Status = QHttpServerResponder::StatusCode;

// What every answer carries: the page runs only its own files, talks only to its
// own origin, is framed by no other page and is never kept by a cache, so that a
// new version of the bridge is seen at once.
const QByteArray SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void answer(QHttpServerResponder&& responder, Status status, const QByteArray& type, const QByteArray& body) {
    responder.write(body,
                    {{"Content-Type", type},
                     {"Content-Security-Policy", SECURITY_POLICY},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Cache-Control", "no-store"}},
                    status);
}

// The status's own words as the body, and nothing else.
void refuse(QHttpServerResponder&& responder, Status status) {
    const QByteArray why = QMetaEnum::fromType<Status>().valueToKey(static_cast<int>(status));
    answer(std::move(responder), status, "text/plain; charset=utf-8", why + '\n');
}

QByteArray resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}   // namespace

WebBridge::WebBridge(const SessionSettings& settings, QObject* parent)
    : QAbstractHttpServer(parent), settings_(settings),
      watch_(QString::fromLocal8Bit(settings.serverAddress), settings.serverPort, this) {
    files_.insert(QStringLiteral("/"), {"text/html; charset=utf-8", resource(":/page/index.html")});
    files_.insert(QStringLiteral("/chat.css"), {"text/css; charset=utf-8", resource(":/page/chat.css")});
    // The page's script: chat.mjs and the modules it imports.
    for (const char* module : {"chat", "chat_list", "input_limits", "saving", "socket"}) {
        const QString name = QString::fromLatin1(module) + QStringLiteral(".mjs");
        files_.insert(QLatin1Char('/') + name,
                      {"text/javascript; charset=utf-8", resource(qPrintable(QStringLiteral(":/page/") + name))});
    }
    files_.insert(QStringLiteral("/icon.svg"), {"image/svg+xml", resource(":/page/icon.svg")});
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebBridge::takeWebSockets);
}

bool WebBridge::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Status status = refusal(request);
    // For a WebSocket handshake, true lets Qt answer it and hand the socket over
    // (takeWebSockets); false has missingHandler refuse it, so that a refused
    // socket never opens.
    if (isWebSocketHandshake(request)) return status == Status::Ok;
    if (status == Status::MethodNotAllowed) {
        makeResponder(request, socket)
            .write({{"Allow", "GET"}, {"Content-Type", "text/plain; charset=utf-8"}}, Status::MethodNotAllowed);
    } else if (status != Status::Ok) {
        refuse(makeResponder(request, socket), status);
    } else {
        const PageFile& file = files_[request.url().path()];
        answer(makeResponder(request, socket), Status::Ok, file.type, file.bytes);
    }
    return true;
}

void WebBridge::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Status status = refusal(request);
    refuse(makeResponder(request, socket), status == Status::Ok ? Status::NotFound : status);
}

bool WebBridge::isWebSocketHandshake(const QHttpServerRequest& request) {
    return request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

QHttpServerResponder::StatusCode WebBridge::refusal(const QHttpServerRequest& request) const {
    const QByteArray host = request.value("Host");
    const QByteArray origin = request.value("Origin");
    const QString path = request.url().path();
    if (host.isEmpty()) return Status::BadRequest;
    // A page opened by its address comes without an Origin; a socket always has one.
    if (!origin.isEmpty() && !isOwnOrigin(origin.toStdString(), host.toStdString())) return Status::Forbidden;
    if (path == QLatin1String(CHAT_SOCKET_PATH)) {
        if (!isWebSocketHandshake(request) || request.method() != QHttpServerRequest::Method::Get)
            return Status::BadRequest;
        if (origin.isEmpty()) return Status::Forbidden;
        return sessions_ < MAX_PAGES ? Status::Ok : Status::ServiceUnavailable;
    }
    if (isWebSocketHandshake(request) || !files_.contains(path)) return Status::NotFound;
    if (request.method() != QHttpServerRequest::Method::Get) return Status::MethodNotAllowed;
    return Status::Ok;
}

void WebBridge::takeWebSockets() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket) continue;
        ++sessions_;
        auto* session = new BrowserSession(socket.release(), settings_, places_, watch_, this);
        open_.append(session);
        connect(session, &BrowserSession::resumeAsked, this, &WebBridge::resume);
        connect(session, &BrowserSession::finished, this, [this](BrowserSession* ended) {
            --sessions_;
            open_.removeOne(ended);
            ended->deleteLater();
        });
    }
}

void WebBridge::resume(BrowserSession* asking, const QString& token, qint64 after) {
    for (BrowserSession* held : open_) {
        if (held != asking && !token.isEmpty() && held->token() == token) {
            held->takeOver(*asking, after);
            return;
        }
    }
    asking->resumeRefused();
}
