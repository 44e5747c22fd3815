#include "relvane/session/janus_session.h"

#include "relvane/core/json_util.h"
#include "relvane/session/janus_client.h"
#include "relvane/transport/janus_transport.h"
#include "relvane/transport/janus_transport_error.h"

namespace relvane {
namespace {

constexpr qint64 kNoSuchSession = 458;

QString connectionFailure(const QString &reason) {
    return QStringLiteral("Connection to given url can't be established\n reason:-") + reason;
}

}  // namespace

JanusSession::JanusSession(JanusClient *context, JanusTransport *transport, QObject *parent)
    : QObject(parent), context_(context), transport_(transport) {
    if (transport) {
        QObject::connect(transport, &JanusTransport::reconnected, this, [this]() { claim(); });
        QObject::connect(transport, &JanusTransport::reconnectGaveUp, this,
                         [this]() { markLost(QStringLiteral("the connection to the gateway could not be restored")); });
        QObject::connect(transport, &JanusTransport::messageReceived, this, [this](const QJsonObject &message) {
            if (sessionId_ && message.value(QStringLiteral("janus")).toString() == QLatin1String("timeout") &&
                jsonInteger(message.value(QStringLiteral("session_id"))) == sessionId_) {
                markLost(QStringLiteral("the gateway timed the session out"));
            }
        });
    }
}

JanusSession::~JanusSession() = default;

void JanusSession::addToken(QJsonObject &request) const {
    if (context_->token()) {
        request.insert(QStringLiteral("token"), *context_->token());
    }
}

QCoro::Task<void> JanusSession::create() {
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("create")},
                        {QStringLiteral("transaction"), newTransactionId()}};
    addToken(request);
    request = withoutNulls(request);
    QPointer<JanusTransport> transport = transport_;
    const QPointer<JanusSession> self(this);
    QJsonObject reply;
    try {
        if (!transport) {
            throw JanusTransportError(JanusTransportError::Kind::Disposed, QStringLiteral("no transport"));
        }
        if (!transport->isConnected()) {
            transport->connect();
        }
        reply = co_await transport->send(request);
    } catch (const std::exception &e) {
        const QString text = connectionFailure(QString::fromUtf8(e.what()));
        if (self) {
            createError_ = text;
        }
        throw std::runtime_error(text.toStdString());
    }
    if (!self) {
        co_return;
    }
    const std::optional<qint64> id =
        jsonInteger(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")));
    if (!reply.contains(QStringLiteral("janus")) || !id) {
        // An error reply is a failed create, not a session.
        const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
        createError_ = QStringLiteral("The gateway refused to create a session: %1 %2")
                           .arg(jsonValueText(error.value(QStringLiteral("code"))),
                                error.value(QStringLiteral("reason")).toString());
        throw std::runtime_error(createError_.toStdString());
    }
    sessionId_ = id;
    createError_.clear();
    if (transport) {
        transport->setSessionId(id);
    }
    startKeepAlive();
    Q_EMIT created(*id);
}

void JanusSession::startKeepAlive() {
    if (!sessionId_ || disposed_) {
        return;
    }
    keepAlive_.start(context_->scheduler(), context_->refreshInterval(), this, [this]() { keepAlive(); });
}

QCoro::Task<void> JanusSession::keepAlive() {
    auto &log = context_->logger();
    QPointer<JanusTransport> transport = transport_;
    const QPointer<JanusSession> self(this);
    if (!sessionId_ || !transport) {
        co_return;
    }
    log.finest(QStringLiteral("keep alive using WebSocketTransport"));
    if (!transport->isConnected()) {
        log.finest(QStringLiteral("not connected trying to establish connection to webSocket"));
        transport->connect();
    }
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("keepalive")},
                        {QStringLiteral("session_id"), *sessionId_},
                        {QStringLiteral("transaction"), newTransactionId()}};
    addToken(request);
    try {
        const QJsonObject reply = co_await transport->send(request);
        if (!self) {
            co_return;
        }
        log.finest(QStringLiteral("keepalive request sent to webSocket ") + redacted(reply));
        if (reply.value(QStringLiteral("janus")).toString() == QLatin1String("error")) {
            const qint64 code =
                jsonInteger(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code"))).value_or(0);
            if (code == kNoSuchSession) {
                markLost(QStringLiteral("the gateway no longer knows the session"));
            }
        }
    } catch (const JanusTransportError &e) {
        if (!self) {
            co_return;
        }
        // A dropped connection is the transport's to restore (and the session is claimed on
        // the new one); a gateway that stopped answering has let the session expire.
        if (e.kind() == JanusTransportError::Kind::TimedOut) {
            keepAlive_.stop();
            markLost(QStringLiteral("the gateway stopped answering keepalives"));
        } else if (e.kind() == JanusTransportError::Kind::Disposed) {
            keepAlive_.stop();
        }
    } catch (const std::exception &) {
        if (self) {
            keepAlive_.stop();
        }
    }
}

QCoro::Task<void> JanusSession::claim() {
    QPointer<JanusTransport> transport = transport_;
    const QPointer<JanusSession> self(this);
    if (!sessionId_ || disposed_ || lost_ || claiming_ || !transport) {
        co_return;
    }
    claiming_ = true;
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("claim")},
                        {QStringLiteral("session_id"), *sessionId_},
                        {QStringLiteral("transaction"), newTransactionId()}};
    addToken(request);
    try {
        const QJsonObject reply = co_await transport->send(request);
        if (!self) {
            co_return;
        }
        claiming_ = false;
        if (reply.value(QStringLiteral("janus")).toString() == QLatin1String("success")) {
            context_->logger().info(QStringLiteral("Session claimed again after reconnect"));
            Q_EMIT reclaimed();
        } else {
            const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
            markLost(QStringLiteral("the gateway did not give the session back: %1 %2")
                         .arg(jsonValueText(error.value(QStringLiteral("code"))),
                              error.value(QStringLiteral("reason")).toString()));
        }
    } catch (const std::exception &e) {
        if (self) {
            claiming_ = false;
            // The next reconnect claims again; a lost connection is reported by the transport.
            context_->logger().fine(QStringLiteral("claim failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

void JanusSession::markLost(const QString &reason) {
    if (lost_ || disposed_ || !sessionId_) {
        return;
    }
    lost_ = true;
    keepAlive_.stop();
    context_->logger().severe(QStringLiteral("Session lost: ") + reason);
    Q_EMIT lost(reason);
}

QCoro::Task<void> JanusSession::attachHandle(JanusPlugin *handle) {
    auto &log = context_->logger();
    if (!sessionId_) {
        throw std::runtime_error("Cannot attach a plugin: the gateway session was not created");
    }
    if (lost_) {
        throw std::runtime_error("Cannot attach a plugin: the gateway session was lost");
    }
    QPointer<JanusTransport> transport = transport_;
    if (!transport) {
        throw JanusTransportError(JanusTransportError::Kind::Disposed, QStringLiteral("no transport"));
    }
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("attach")},
                        {QStringLiteral("transaction"), newTransactionId()},
                        {QStringLiteral("session_id"), *sessionId_}};
    addToken(request);
    if (!request.contains(QStringLiteral("plugin"))) {
        request.insert(QStringLiteral("plugin"), handle->pluginId());
    }
    log.fine(redacted(request));
    log.info(QStringLiteral("using web socket transport for creating plugin handle"));
    if (!transport->isConnected()) {
        transport->connect();
    }
    const QPointer<JanusSession> self(this);
    const QPointer<JanusPlugin> guard(handle);
    const QJsonObject reply = co_await transport->send(request);
    if (!self || !guard) {
        throw std::runtime_error("the session was disposed while attaching");
    }
    const std::optional<qint64> id =
        jsonInteger(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")));
    if (!reply.contains(QStringLiteral("janus")) || !id) {
        JanusGatewayError::throwIfError(reply);
        throw std::runtime_error("The gateway gave no handle id for the plugin");
    }
    log.fine(redacted(reply));
    handle->setHandleId(id);
    pluginHandles_.insert(*id, handle);
    handle->init();
    handle->onCreate();
}

void JanusSession::forgetHandle(JanusPlugin *handle) {
    if (handle && handle->handleId()) {
        pluginHandles_.remove(*handle->handleId());
    }
}

void JanusSession::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    keepAlive_.stop();
    if (transport_) {
        transport_->dispose();
    }
}

}  // namespace relvane
