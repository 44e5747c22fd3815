#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "relvane/core/janus_logger.h"
#include "relvane/core/scheduler.h"
#include "relvane/webrtc/media.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane {

class JanusSession;
class JanusTransport;

// The configuration of one connection to the gateway (transport, token, ICE servers,
// WebRTC engine) and the maker of its session.
class JanusClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        Millis refreshInterval{50'000};        // keepalive period
        bool stringIds = true;                 // rooms travel as text
        std::shared_ptr<Scheduler> scheduler;  // the Qt event loop's when empty
        std::shared_ptr<WebRtcEngine> engine;  // GStreamer webrtcbin when empty
    };

    // Takes ownership of `transport` when it has no parent.
    JanusClient(JanusTransport *transport, QList<IceServer> iceServers, std::optional<QString> token,
                QObject *parent = nullptr);
    JanusClient(JanusTransport *transport, QList<IceServer> iceServers, std::optional<QString> token, Options options,
                QObject *parent = nullptr);
    ~JanusClient() override;

    // Creates the session on the gateway. Never fails: a session whose create failed has no
    // id, `createError()` says why, and `sessionCreateFailed` was emitted.
    QCoro::Task<JanusSession *> createSession();

    JanusTransport *transport() const { return transport_; }
    const std::optional<QString> &token() const { return token_; }
    const QList<IceServer> &iceServers() const { return iceServers_; }
    Millis refreshInterval() const { return options_.refreshInterval; }
    bool stringIds() const { return options_.stringIds; }
    bool isUnifiedPlan() const { return true; }
    std::shared_ptr<Scheduler> scheduler() const { return options_.scheduler; }
    WebRtcEngine &engine();
    JanusLogger &logger() const { return JanusLogger::instance(); }

    // The application's screen-source picker, used by display capture.
    void setScreenSourceChooser(ScreenSourceChooser chooser) { chooser_ = std::move(chooser); }
    const ScreenSourceChooser &screenSourceChooser() const { return chooser_; }

Q_SIGNALS:
    void sessionCreateFailed(relvane::JanusSession *session, const QString &reason);

private:
    QPointer<JanusTransport> transport_;
    QList<IceServer> iceServers_;
    std::optional<QString> token_;
    Options options_;
    ScreenSourceChooser chooser_;
};

}  // namespace relvane
