/*
 * Brings two Qt request interfaces down to the two virtuals a subclass writes: webSocketRefusal()
 * decides on handshakes, answer() writes the other responses. From Qt 6.8 on, a verifier
 * registered in the constructor settles handshakes; before that handleRequest() does, and its
 * false passes the request on to missingHandler().
 */
#include "http_server_base.h"

#include <QHttpServerRequest>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpHeaders>
#include <QHttpServerWebSocketUpgradeResponse>
#include <QMetaEnum>
#endif

bool isWebSocketHandshake(const QHttpServerRequest& request) {
    return request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

HttpServerBase::HttpServerBase(QObject* parent) : QAbstractHttpServer(parent) {
    // The lambda only stores the call to webSocketRefusal(), which is pure virtual here: it runs
    // when a handshake arrives, by then on the finished subclass.
    addWebSocketUpgradeVerifier(this, [this](const QHttpServerRequest& request) {
        const QHttpServerResponder::StatusCode status = webSocketRefusal(request);
        if (status == QHttpServerResponder::StatusCode::Ok) return QHttpServerWebSocketUpgradeResponse::accept();
        // The message is the status line's reason phrase: "NotFound" becomes "Not Found".
        QByteArray reason;
        // valueToKey() gives null for a status the enum does not name; the loop then ends at once
        // and the reason stays empty.
        for (const char* c =
                 QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(static_cast<int>(status));
             c != nullptr && *c != '\0'; ++c) {
            if (!reason.isEmpty() && *c >= 'A' && *c <= 'Z') reason += ' ';
            reason += *c;
        }
        return QHttpServerWebSocketUpgradeResponse::deny(static_cast<int>(status), reason);
    });
}

void HttpServerBase::respond(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                             HeaderList headers, const QByteArray& body) {
    QHttpHeaders fields;
    for (const auto& [name, value] : headers) fields.append(name, value);
    responder.write(body, fields, status);
}

bool HttpServerBase::handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    answer(request, responder);
    // True tells Qt that the request is dealt with, so missingHandler() does not answer it a
    // second time.
    return true;
}

void HttpServerBase::missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    answer(request, responder);
}

#else

HttpServerBase::HttpServerBase(QObject* parent) : QAbstractHttpServer(parent) {}

void HttpServerBase::respond(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                             HeaderList headers, const QByteArray& body) {
    responder.write(body, headers, status);
}

// For a handshake, true has Qt answer it and hand the socket over, and false has
// missingHandler refuse it, so that a refused socket never opens.
bool HttpServerBase::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A refused handshake gets its response from answer() by way of missingHandler(), so answer()
    // must expect handshakes in this branch.
    if (isWebSocketHandshake(request)) return webSocketRefusal(request) == QHttpServerResponder::StatusCode::Ok;
    QHttpServerResponder responder = makeResponder(request, socket);
    answer(request, responder);
    return true;
}

void HttpServerBase::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    answer(request, responder);
}

#endif
