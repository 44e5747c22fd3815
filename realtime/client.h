#pragma once

#include "realtime/backoff.h"
#include "realtime/config.h"
#include "realtime/frame_codec.h"
#include "realtime/long_timer.h"
#include "realtime/request_tracker.h"
#include "realtime/types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QWebSocket;

namespace realtime {

namespace wire {
class Command;
class Reply;
class Push;
}  // namespace wire

class Subscription;

// A client of the real-time messaging server over one WebSocket with the
// "centrifuge-protobuf" subprotocol. It connects with a token, keeps the
// connection alive (answers the server's pings, reconnects with a jittered
// back-off when the connection drops or the pings stop), refreshes tokens, and
// multiplexes channel subscriptions that come back by themselves after every
// reconnect. Everything runs on the thread the client lives on.
class Client : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSubprotocol = "centrifuge-protobuf";

    Client(QUrl url, ClientConfig config, QObject *parent = nullptr);
    ~Client() override;

    QUrl url() const { return url_; }
    ClientState state() const { return state_; }
    // The id the server gave this connection; empty until connected.
    QString clientId() const { return clientId_; }

    // Starts connecting (no-op unless disconnected). Subscriptions that were
    // asked to subscribe do so once connected.
    void connect();
    // Closes the connection and stays disconnected until connect().
    void disconnect();
    // Waits until connected. Throws RealtimeException when the client goes to
    // disconnected first, or when the timeout passes (the client keeps trying).
    QCoro::Task<void> ready(std::chrono::milliseconds timeout);

    // Registers a subscription for a channel (owned by the client). Throws
    // std::invalid_argument when the channel already has one.
    Subscription *newSubscription(const QString &channel, SubscriptionConfig config = {});
    Subscription *getSubscription(const QString &channel) const;
    QList<Subscription *> subscriptions() const;
    // Unsubscribes and forgets the subscription; the object is deleted later.
    void removeSubscription(Subscription *subscription);

Q_SIGNALS:
    void stateChanged(realtime::ClientState state);
    void connecting(quint32 code, const QString &reason);
    void connected(const QString &clientId);
    void disconnected(quint32 code, const QString &reason);
    // Failures that do not change the state by themselves (a refused connect,
    // a token getter that threw, a refresh that failed).
    void error(const realtime::Error &error);
    // An asynchronous message the server sent to this connection.
    void message(const QByteArray &data);

private:
    friend class Subscription;
    friend class ClientProbe;  // defined only by tests and benchmarks, to feed frames without a socket

    // Used by subscriptions. Attempt numbers are unique across the client, so an
    // answer meant for a removed subscription never matches its successor.
    quint64 nextSubscriptionAttempt() { return ++subscriptionAttempts_; }
    void sendSubscribe(Subscription *subscription, quint64 generation, const QString &token);
    void sendUnsubscribe(const QString &channel);
    void sendSubRefresh(Subscription *subscription, quint64 generation, const QString &token);

    bool needsToken() const;
    void startAttempt();
    QCoro::Task<void> attemptConnect(quint64 attempt);
    void openTransport();
    void closeTransport();
    void onTransportOpen();
    void onTransportGone(quint64 transport);
    void onFrame(const QByteArray &frame);
    void dispatchReplies(std::span<wire::Reply *const> replies);
    void handleReply(const wire::Reply &reply);
    void handleCommandReply(const wire::Reply &reply);
    void handleConnectReply(const wire::Reply &reply);
    void handleConnectError(const Error &error);
    void handleRefreshReply(const wire::Reply &reply);
    void handlePush(const wire::Push &push);
    // `advice` is the server's own word on reconnecting, where it gave one.
    void handleServerClose(quint32 code, const QString &reason, std::optional<bool> advice);
    void onRequestTimedOut(const RequestTracker::Request &request);

    quint32 sendRequest(wire::Command &command, RequestTracker::Request request);
    void sendPong();
    void scheduleFlush();
    void flush();

    void restartPingWatchdog();
    void scheduleRefresh(std::chrono::milliseconds delay);
    QCoro::Task<void> refreshConnection(quint64 transport);

    // Drops the connection and tries again after a back-off.
    void reconnect(quint32 code, const QString &reason);
    void scheduleReconnect();
    void moveToConnecting(quint32 code, const QString &reason);
    void moveToDisconnected(quint32 code, const QString &reason);
    void setState(ClientState state);
    void notifySubscriptionsConnected();
    void notifySubscriptionsLost(bool clientDisconnected);

    QUrl url_;
    ClientConfig config_;
    ClientState state_ = ClientState::Disconnected;
    QString clientId_;
    QString token_;
    bool refreshRequired_ = false;

    QWebSocket *socket_ = nullptr;
    quint64 transport_ = 0;  // bumped whenever a socket is dropped: late signals of old ones are ignored
    quint64 attempt_ = 0;    // bumped by every connect attempt and by disconnect()
    bool transportOpen_ = false;
    bool sendPong_ = false;
    std::chrono::milliseconds pingWatchdog_{0};  // 0: the server sends no pings

    RequestTracker requests_;
    Backoff reconnectBackoff_;
    Backoff refreshBackoff_;
    QTimer reconnectTimer_;
    QTimer attemptTimer_;  // the open plus the connect reply must fit in the time-out
    QTimer pingTimer_;
    LongTimer refreshTimer_;
    QTimer stableTimer_;  // resets the reconnect back-off once a connection has lasted

    QByteArray outgoing_;
    bool flushScheduled_ = false;

    std::unique_ptr<FrameDecoder<wire::Reply>> decoder_;  // opaque here: includers need not see the generated code
    bool dispatching_ = false;

    quint64 subscriptionAttempts_ = 0;
    QHash<QString, Subscription *> subscriptions_;
    QHash<QByteArray, Subscription *> subscriptionsByWireName_;
};

}  // namespace realtime
