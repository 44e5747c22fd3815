#pragma once

#include "realtime/backoff.h"
#include "realtime/config.h"
#include "realtime/types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace realtime {

namespace wire {
class Reply;
class Publication;
class ClientInfo;
}  // namespace wire

class Client;

// One channel of a Client. subscribe() keeps it subscribed: across reconnects,
// temporary server errors (with a jittered back-off) and token expiry, until
// unsubscribe(), a final server error or a token getter that gives no token.
class Subscription : public QObject {
    Q_OBJECT
public:
    ~Subscription() override;

    QString channel() const { return channel_; }
    SubscriptionState state() const { return state_; }

    void subscribe();
    void unsubscribe();
    // Waits until subscribed. Throws RealtimeException when the subscription
    // goes to unsubscribed first, or when the timeout passes.
    QCoro::Task<void> ready(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void stateChanged(realtime::SubscriptionState state);
    void subscribing(quint32 code, const QString &reason);
    void subscribed();
    void unsubscribed(quint32 code, const QString &reason);
    void publication(const realtime::Publication &publication);
    void joined(const realtime::ClientInfo &info);
    void left(const realtime::ClientInfo &info);
    void error(const realtime::Error &error);

private:
    friend class Client;

    Subscription(Client *client, QString channel, SubscriptionConfig config);

    const SubscriptionConfig &config() const { return config_; }
    quint64 generation() const { return generation_; }

    // Called by the client.
    void onClientConnected();
    void onConnectionLost(bool clientDisconnected);
    void handleSubscribeReply(const wire::Reply &reply);
    void handleSubRefreshReply(const wire::Reply &reply);
    void handleServerUnsubscribe(quint32 code, const QString &reason);
    void deliver(const wire::Publication &publication);
    void deliverJoin(const wire::ClientInfo &info);
    void deliverLeave(const wire::ClientInfo &info);

    bool needsToken() const;
    void startSubscribing();
    QCoro::Task<void> subscribeWithToken(quint64 generation);
    void scheduleResubscribe();
    QCoro::Task<void> refreshToken(quint64 generation);
    void moveToSubscribing(quint32 code, const QString &reason);
    void moveToUnsubscribed(quint32 code, const QString &reason);
    void setState(SubscriptionState state);
    // Starts a new attempt: answers and token fetches of the previous one are ignored.
    quint64 newAttempt();

    Client *client_;
    QString channel_;
    SubscriptionConfig config_;
    SubscriptionState state_ = SubscriptionState::Unsubscribed;
    QString token_;
    bool refreshRequired_ = false;
    quint64 generation_ = 0;  // bumped by every attempt and state loss: late replies are ignored
    Backoff resubscribeBackoff_;
    Backoff refreshBackoff_;
    QTimer resubscribeTimer_;
    QTimer refreshTimer_;
};

}  // namespace realtime
