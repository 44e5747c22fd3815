#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <optional>

namespace relvane {

// The gateway's JSON API over one connection: requests matched to replies by their
// "transaction", and every received message broadcast to the session and its handles.
class JanusTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~JanusTransport() override = default;

    virtual QUrl url() const = 0;
    virtual bool isConnected() const = 0;
    virtual std::optional<qint64> sessionId() const = 0;
    virtual void setSessionId(std::optional<qint64> id) = 0;

    // Opens the connection; returns at once, before the handshake has completed.
    virtual void connect() = 0;
    // Sends one request (with "transaction", "session_id" and, when given, "handle_id" set by
    // the transport) and completes with the reply, a gateway error reply included. Fails with
    // JanusTransportError when no reply can come.
    virtual QCoro::Task<QJsonObject> send(QJsonObject request, std::optional<qint64> handleId = std::nullopt) = 0;
    // Closes the connection for good; pending requests fail.
    virtual void dispose() = 0;
    virtual bool isDisposed() const = 0;

Q_SIGNALS:
    // Every text frame as received, undecoded (also frames that are not JSON).
    void frameReceived(const QString &frame);
    // Every frame that decodes to a JSON object, after the reply matcher has seen it.
    void messageReceived(const QJsonObject &message);
    // The handshake of a connection completed; `reconnected` follows when an earlier
    // connection had been open before.
    void opened();
    void reconnected();
    void disconnected();
    // Automatic reconnection stopped after the last allowed attempt failed.
    void reconnectGaveUp();
};

}  // namespace relvane
