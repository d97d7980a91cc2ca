#include "web_bridge.h"

#include "host_check.h"
#include "origin_check.h"
#include "page_listener.h"

#include <QFile>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QNetworkInterface>
#include <QWebSocket>

namespace {

using Status = QHttpServerResponder::StatusCode;

// What every answer carries: the page runs only its own files, talks only to its
// own origin, is framed by no other page and is never kept by a cache, so that a
// new version of the bridge is seen at once.
const QByteArray SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A refused method is told which one the file takes (Allow), with the rest.
void reply(QHttpServerResponder& responder, Status status, const QByteArray& type, const QByteArray& body) {
    if (status == Status::MethodNotAllowed) {
        HttpServerBase::respond(responder, status,
                                {{"Allow", "GET"},
                                 {"Content-Type", type},
                                 {"Content-Security-Policy", SECURITY_POLICY},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}},
                                body);
        return;
    }
    HttpServerBase::respond(responder, status,
                            {{"Content-Type", type},
                             {"Content-Security-Policy", SECURITY_POLICY},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Cache-Control", "no-store"}},
                            body);
}

// The status's own words as the body, and nothing else.
void refuse(QHttpServerResponder& responder, Status status) {
    const QByteArray why = QMetaEnum::fromType<Status>().valueToKey(static_cast<int>(status));
    reply(responder, status, "text/plain; charset=utf-8", why + '\n');
}

QByteArray resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}   // namespace

WebBridge::WebBridge(const SessionSettings& settings, QObject* parent)
    : HttpServerBase(parent), settings_(settings),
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

void WebBridge::serve(PageListener* listener) {
    listener_ = listener;
    bind(listener);
}

void WebBridge::allowHost(const QString& name) { extraNames_.push_back(name.toStdString()); }

// Looked up for every request, as an address that DHCP gives later is as much
// this computer's as the ones it had when the bridge started.
std::vector<std::string> WebBridge::ownNames() const {
    std::vector<std::string> names = extraNames_;
    names.push_back("localhost");
    const QString hostName = QHostInfo::localHostName();
    if (!hostName.isEmpty()) {
        names.push_back(hostName.toStdString());
        // What a LAN's multicast DNS names this computer, and its full name.
        names.push_back(hostName.toStdString() + ".local");
        const QString domain = QHostInfo::localDomainName();
        if (!domain.isEmpty()) names.push_back((hostName + QLatin1Char('.') + domain).toStdString());
    }
    // 0.0.0.0 is every interface, and no name a page may be opened by.
    if (listener_ && listener_->serverAddress() != QHostAddress::AnyIPv4)
        names.push_back(listener_->serverAddress().toString().toStdString());
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            names.push_back(address.toString().toStdString());
        else if (address.protocol() == QAbstractSocket::IPv6Protocol && address.scopeId().isEmpty())
            names.push_back('[' + address.toString().toStdString() + ']');
    }
    return names;
}

Status WebBridge::webSocketRefusal(const QHttpServerRequest& request) const { return refusal(request); }

void WebBridge::answer(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const Status status = refusal(request);
    if (status != Status::Ok || isWebSocketHandshake(request)) {
        // A handshake that comes here was not let through: it is refused, never opened.
        refuse(responder, status == Status::Ok ? Status::NotFound : status);
    } else {
        const PageFile& file = files_[request.url().path()];
        reply(responder, Status::Ok, file.type, file.bytes);
    }
}

QHttpServerResponder::StatusCode WebBridge::refusal(const QHttpServerRequest& request) const {
    const QByteArray host = request.value("Host");
    const QByteArray origin = request.value("Origin");
    const QString path = request.url().path();
    if (host.isEmpty()) return Status::BadRequest;
    if (!isOwnHost(host.toStdString(), ownNames())) return Status::Forbidden;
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
