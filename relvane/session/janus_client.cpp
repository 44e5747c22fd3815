/*
 * Holds the client's configuration, filling in defaults, and creates sessions. The constructor
 * puts in a default scheduler, adopts an unparented transport and treats an empty token as none.
 * engine() builds the default WebRTC engine lazily. createSession reports a failed create through
 * a signal rather than an exception.
 */
#include "relvane/session/janus_client.h"

#include "relvane/session/janus_session.h"
#include "relvane/transport/janus_transport.h"

namespace relvane {

JanusClient::JanusClient(JanusTransport *transport, QList<IceServer> iceServers, std::optional<QString> token,
                         QObject *parent)
    : JanusClient(transport, std::move(iceServers), std::move(token), Options{}, parent) {}

JanusClient::JanusClient(JanusTransport *transport, QList<IceServer> iceServers, std::optional<QString> token,
                         Options options, QObject *parent)
    : QObject(parent),
      transport_(transport),
      iceServers_(std::move(iceServers)),
      token_(std::move(token)),
      options_(std::move(options)) {
    // Registers JanusSession* so that the sessionCreateFailed signal can carry it through queued
    // connections.
    qRegisterMetaType<relvane::JanusSession *>();
    if (!options_.scheduler) {
        options_.scheduler = Scheduler::system();
    }
    if (transport && !transport->parent()) {
        transport->setParent(this);
    }
    // An empty token is stored as no token, so no empty "token" member is ever sent.
    if (token_ && token_->isEmpty()) {
        token_.reset();
    }
}

JanusClient::~JanusClient() = default;

WebRtcEngine &JanusClient::engine() {
    // The default engine is made on the first call and reused after that; an engine passed in the
    // options is never replaced.
    if (!options_.engine) {
        options_.engine = WebRtcEngine::createDefault();
    }
    return *options_.engine;
}

QCoro::Task<JanusSession *> JanusClient::createSession() {
    logger().info(QStringLiteral("Creating Session"));
    logger().fine(QStringLiteral("fine message"));
    // The session is parented to the client. The QPointer turns null if the session is deleted
    // while create() is suspended.
    QPointer<JanusSession> session = new JanusSession(this, transport_, this);
    try {
        co_await session->create();
    } catch (const std::exception &e) {
        const QString reason = QString::fromUtf8(e.what());
        logger().severe(reason);
        if (session) {
            Q_EMIT sessionCreateFailed(session, reason);
        }
    }
    logger().info(QStringLiteral("Session Created"));
    // Returns the session even when create failed, or null if it was deleted during create.
    co_return session.data();
}

}  // namespace relvane
