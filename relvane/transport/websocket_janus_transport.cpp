#include "relvane/transport/websocket_janus_transport.h"

#include <QWebSocketHandshakeOptions>
#include <QtDebug>

#include "relvane/core/json_util.h"
#include "relvane/transport/janus_transport_error.h"

namespace relvane {
namespace {

// The transport's own console lines (not the JanusClient logger).
void console(const QString &line) {
    qInfo().noquote() << line;
}

struct AttemptTimedOut {};

}  // namespace

WebSocketJanusTransport::WebSocketJanusTransport(QUrl url, Millis requestTimeout, QObject *parent)
    : WebSocketJanusTransport(std::move(url), requestTimeout, Options{}, Scheduler::system(), parent) {}

WebSocketJanusTransport::WebSocketJanusTransport(QUrl url, Millis requestTimeout, Options options,
                                                 std::shared_ptr<Scheduler> scheduler, QObject *parent)
    : JanusTransport(parent),
      url_(std::move(url)),
      requestTimeout_(requestTimeout),
      options_(options),
      scheduler_(std::move(scheduler)) {}

WebSocketJanusTransport::~WebSocketJanusTransport() {
    *alive_ = false;
    dispose();
}

bool WebSocketJanusTransport::isIdempotent(const QJsonObject &request) {
    const QString kind = request.value(QLatin1String("janus")).toString();
    return kind == QLatin1String("keepalive") || kind == QLatin1String("trickle");
}

bool WebSocketJanusTransport::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void WebSocketJanusTransport::connect() {
    if (disposed_) {
        return;
    }
    reconnectTimer_.cancel();
    dropSocket();
    const QString scheme = url_.scheme();
    if (!url_.isValid() || url_.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        console(QStringLiteral("WebSocket connect failed: invalid gateway address"));
        handleDisconnect();
        return;
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket]() { onOpened(socket); });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, socket]() { onSocketGone(socket, QStringLiteral("closed")); });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) { onSocketGone(socket, socket->errorString()); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketJanusTransport::onFrame);

    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({QStringLiteral("janus-protocol")});
    isConnected_ = true;
    startHeartbeat();
    socket->open(url_, handshake);
}

void WebSocketJanusTransport::onOpened(QWebSocket *socket) {
    if (socket != socket_ || disposed_) {
        return;
    }
    // Only a connection that really opened ends a run of failed attempts.
    reconnectAttempts_ = 0;
    const QStringList queued = std::exchange(queued_, {});
    for (const QString &frame : queued) {
        socket->sendTextMessage(frame);
    }
    const bool wasOpenBefore = everOpened_;
    everOpened_ = true;
    Q_EMIT opened();
    if (wasOpenBefore) {
        Q_EMIT reconnected();
    }
}

void WebSocketJanusTransport::onSocketGone(QWebSocket *socket, const QString &reason) {
    if (socket != socket_) {
        return;  // an earlier socket, already replaced
    }
    if (!disposed_ && reason != QLatin1String("closed")) {
        console(QStringLiteral("WebSocket connect failed: ") + reason);
    }
    handleDisconnect();
}

void WebSocketJanusTransport::dropSocket() {
    if (!socket_) {
        return;
    }
    QWebSocket *old = std::exchange(socket_, nullptr);
    QObject::disconnect(old, nullptr, this, nullptr);
    old->abort();
    old->deleteLater();
}

void WebSocketJanusTransport::handleDisconnect() {
    const bool wasConnected = isConnected_;
    isConnected_ = false;
    dropSocket();
    queued_.clear();
    heartbeat_.stop();
    failPending(JanusTransportError::Kind::ConnectionLost, QStringLiteral("WebSocket connection lost"));
    if (wasConnected) {
        Q_EMIT disconnected();
    }
    if (disposed_ || reconnectTimer_.isActive()) {
        return;
    }
    if (reconnectAttempts_ < options_.maxReconnectAttempts) {
        ++reconnectAttempts_;
        const Millis delay = options_.reconnectStep * reconnectAttempts_;
        console(QStringLiteral("Reconnecting in %1s...").arg(delay.count() / 1000.0));
        reconnectTimer_.start(scheduler_, delay, this, [this]() { connect(); });
    } else {
        console(QStringLiteral("Max reconnect attempts reached."));
        Q_EMIT reconnectGaveUp();
    }
}

void WebSocketJanusTransport::startHeartbeat() {
    heartbeat_.start(scheduler_, options_.heartbeatInterval, this, [this]() {
        if (!isConnected_) {
            return;
        }
        QJsonObject ping{{QStringLiteral("janus"), QStringLiteral("ping")},
                         {QStringLiteral("transaction"), newTransactionId()}};
        write(toJsonText(ping));
    });
}

bool WebSocketJanusTransport::write(const QString &text) {
    if (!socket_) {
        return false;
    }
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        return socket_->sendTextMessage(text) >= 0;
    }
    // Still in the handshake: the frame goes out as soon as the connection opens.
    queued_.append(text);
    return true;
}

void WebSocketJanusTransport::onFrame(const QString &frame) {
    Q_EMIT frameReceived(frame);
    const std::optional<QJsonObject> message = decodeFrame(frame);
    if (!message) {
        console(QStringLiteral("Janus frame is not a JSON object; dropped"));
        return;
    }
    const QString transaction = message->value(QLatin1String("transaction")).toString();
    if (!transaction.isEmpty() && pending_.contains(transaction)) {
        // The waiting request resumes from the event loop, not inside the socket's signal: what
        // it does next (even tearing the transport down) cannot pull the socket from under it.
        QMetaObject::invokeMethod(
            this,
            [this, transaction, reply = *message]() {
                auto it = pending_.find(transaction);
                if (it != pending_.end()) {
                    Completion<QJsonObject> completer = it.value();
                    pending_.erase(it);
                    completer.complete(reply);
                }
            },
            Qt::QueuedConnection);
    }
    Q_EMIT messageReceived(*message);
}

void WebSocketJanusTransport::failPending(JanusTransportError::Kind kind, const QString &message) {
    const auto pending = std::exchange(pending_, {});
    for (auto completer : pending) {
        completer.failWith(JanusTransportError(kind, message));
    }
}

QCoro::Task<QJsonObject> WebSocketJanusTransport::send(QJsonObject request, std::optional<qint64> handleId) {
    if (disposed_) {
        throw JanusTransportError(JanusTransportError::Kind::Disposed, QStringLiteral("Janus transport disposed"));
    }
    if (!isConnected_ || !socket_) {
        throw JanusTransportError(JanusTransportError::Kind::NotConnected,
                                  QStringLiteral("WebSocket is not connected"));
    }
    const std::shared_ptr<bool> alive = alive_;
    const int attempts = isIdempotent(request) ? std::max(1, options_.maxRetries) : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1 && (!isConnected_ || !socket_)) {
            throw JanusTransportError(JanusTransportError::Kind::ConnectionLost,
                                      QStringLiteral("WebSocket closed before the request could be retried"));
        }
        QJsonObject copy = request;
        const QString transaction = newTransactionId();
        copy.insert(QStringLiteral("transaction"), transaction);
        copy.insert(QStringLiteral("session_id"), sessionId_ ? QJsonValue(*sessionId_) : QJsonValue());
        if (handleId) {
            copy.insert(QStringLiteral("handle_id"), *handleId);
        }
        Completion<QJsonObject> reply;
        pending_.insert(transaction, reply);
        if (!write(toJsonText(copy))) {
            pending_.remove(transaction);
            throw JanusTransportError(JanusTransportError::Kind::WriteFailed,
                                      QStringLiteral("Could not write the request to the WebSocket"));
        }
        SingleShot timeout;
        timeout.start(scheduler_, requestTimeout_, this, [reply]() mutable { reply.failWith(AttemptTimedOut{}); });
        try {
            QJsonObject result = co_await reply;
            co_return result;
        } catch (const AttemptTimedOut &) {
            if (!*alive) {
                throw JanusTransportError(JanusTransportError::Kind::Disposed,
                                          QStringLiteral("Janus transport disposed"));
            }
            pending_.remove(transaction);  // a late reply to this attempt now matches nothing
        }
    }
    if (attempts == 1) {
        throw JanusTransportError(JanusTransportError::Kind::TimedOut,
                                  QStringLiteral("Janus transaction timed out after 1 attempt"));
    }
    throw JanusTransportError(JanusTransportError::Kind::TimedOut,
                              QStringLiteral("Janus transaction timed out after %1 attempts").arg(attempts));
}

void WebSocketJanusTransport::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    heartbeat_.stop();
    reconnectTimer_.cancel();
    isConnected_ = false;
    queued_.clear();
    if (socket_) {
        QWebSocket *old = std::exchange(socket_, nullptr);
        QObject::disconnect(old, nullptr, this, nullptr);
        old->close();
        old->deleteLater();
    }
    failPending(JanusTransportError::Kind::Disposed, QStringLiteral("Janus transport disposed"));
}

}  // namespace relvane
