#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace relvane::testing {

// A scripted gateway on 127.0.0.1 (port chosen by the OS) that speaks the gateway's JSON API
// over WebSocket with the "janus-protocol" subprotocol. By default it answers create, attach,
// keepalive, claim, trickle and plugin messages the way the real gateway does; a test
// replaces `handler` to delay, drop, reorder or refuse replies.
class FakeJanusGateway : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QJsonObject &)>;
    using Handler = std::function<void(const QJsonObject &request, const Reply &reply)>;

    explicit FakeJanusGateway(QObject *parent = nullptr);
    ~FakeJanusGateway() override;

    QString url() const;
    quint16 port() const;

    // Every request received, decoded, in order (heartbeat pings included).
    const QList<QJsonObject> &requests() const { return requests_; }
    QList<QJsonObject> requestsOf(const QString &janus) const;
    int connectionCount() const { return connections_; }
    QString lastSubprotocol() const { return lastSubprotocol_; }
    int openClients() const { return static_cast<int>(clients_.size()); }

    // Replaces the default behaviour; `defaultReply` remains available to it.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void defaultReply(const QJsonObject &request, const Reply &reply);
    // Sends a frame to every connected client.
    void push(const QJsonObject &message);
    void pushText(const QString &text);
    // Drops every client connection (as a gateway restart would).
    void dropClients();
    // Stops accepting connections; `listen` starts again on the same port.
    void stopListening();
    bool listen();

    qint64 sessionId = 1001;
    qint64 nextHandleId = 2001;
    // When false, "claim" answers 458 "No such session".
    bool knowsSessionsAfterReconnect = true;

Q_SIGNALS:
    void requestReceived(const QJsonObject &request);

private:
    void onConnection();

    QWebSocketServer server_;
    quint16 port_ = 0;
    QList<QWebSocket *> clients_;
    QList<QJsonObject> requests_;
    Handler handler_;
    int connections_ = 0;
    QString lastSubprotocol_;
};

}  // namespace relvane::testing
