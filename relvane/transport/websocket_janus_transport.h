#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>

#include <memory>

#include "completion/completion.h"
#include "relvane/core/scheduler.h"
#include "relvane/transport/janus_transport.h"
#include "relvane/transport/janus_transport_error.h"

namespace relvane {

// The gateway transport over one QWebSocket with the "janus-protocol" subprotocol: replies
// matched by transaction, per-attempt reply time-out, "ping" heartbeat, and bounded automatic
// reconnection with a growing back-off. Frames written before the handshake completes are
// queued and flushed once it does.
//
// Only idempotent requests ("keepalive", "trickle") are retried, each attempt under a new
// transaction; any other request gets one attempt, since a retry could create a second
// session, handle or participant. Requests still waiting when the connection drops fail at
// once: the gateway answers on the connection a request came in, so no reply can follow.
class WebSocketJanusTransport final : public JanusTransport {
    Q_OBJECT
public:
    struct Options {
        Millis heartbeatInterval{10'000};
        int maxReconnectAttempts = 5;
        int maxRetries = 3;
        Millis reconnectStep{2'000};  // the n-th consecutive reconnect waits n steps
    };

    WebSocketJanusTransport(QUrl url, Millis requestTimeout, QObject *parent = nullptr);
    WebSocketJanusTransport(QUrl url, Millis requestTimeout, Options options, std::shared_ptr<Scheduler> scheduler,
                            QObject *parent = nullptr);
    ~WebSocketJanusTransport() override;

    QUrl url() const override { return url_; }
    bool isConnected() const override { return isConnected_; }
    std::optional<qint64> sessionId() const override { return sessionId_; }
    void setSessionId(std::optional<qint64> id) override { sessionId_ = id; }

    void connect() override;
    QCoro::Task<QJsonObject> send(QJsonObject request, std::optional<qint64> handleId = std::nullopt) override;
    void dispose() override;
    bool isDisposed() const override { return disposed_; }

    Millis requestTimeout() const { return requestTimeout_; }
    const Options &options() const { return options_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    int pendingCount() const { return static_cast<int>(pending_.size()); }
    // True once the current connection's handshake has completed.
    bool isOpen() const;

    // Requests that may be sent again under a new transaction when no reply came.
    static bool isIdempotent(const QJsonObject &request);

private:
    void onOpened(QWebSocket *socket);
    void onSocketGone(QWebSocket *socket, const QString &reason);
    void onFrame(const QString &frame);
    void handleDisconnect();
    void startHeartbeat();
    bool write(const QString &text);
    void failPending(JanusTransportError::Kind kind, const QString &message);
    void dropSocket();

    QUrl url_;
    Millis requestTimeout_;
    Options options_;
    std::shared_ptr<Scheduler> scheduler_;
    std::optional<qint64> sessionId_;
    QWebSocket *socket_ = nullptr;
    QStringList queued_;
    bool isConnected_ = false;
    bool disposed_ = false;
    bool everOpened_ = false;
    int reconnectAttempts_ = 0;
    QHash<QString, Completion<QJsonObject>> pending_;
    PeriodicTimer heartbeat_;
    SingleShot reconnectTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace relvane
