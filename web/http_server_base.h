// The one place that knows which of Qt's HTTP server interfaces this build has.
// Up to Qt 6.7 a request comes with its socket (makeResponder makes the answer)
// and a WebSocket's handshake goes through handleRequest; from 6.8 on it comes
// with its responder, a handshake is let through or refused by an upgrade
// verifier (an answer written by missingHandler never reaches the browser), and
// headers are QHttpHeaders. Above this class, every request is answered the same
// way on all of them.
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerResponder>

#include <initializer_list>
#include <utility>

class HttpServerBase : public QAbstractHttpServer {
    Q_OBJECT
public:
    using HeaderList = std::initializer_list<std::pair<QByteArray, QByteArray>>;

    explicit HttpServerBase(QObject* parent = nullptr);

    // One whole answer: the status, these headers and the body (Content-Length follows).
    static void respond(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status, HeaderList headers,
                        const QByteArray& body);

protected:
    // For a WebSocket handshake: Ok lets it through (Qt answers it and
    // newWebSocketConnection() follows); any other status refuses it with that
    // status, and the socket never opens.
    virtual QHttpServerResponder::StatusCode webSocketRefusal(const QHttpServerRequest& request) const = 0;
    // Every request but a WebSocket handshake (up to Qt 6.7 a refused handshake
    // too); it must be answered.
    virtual void answer(const QHttpServerRequest& request, QHttpServerResponder& responder) = 0;

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
    void missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
#else
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
#endif
};

// True for a request that asks to become a WebSocket.
bool isWebSocketHandshake(const QHttpServerRequest& request);
