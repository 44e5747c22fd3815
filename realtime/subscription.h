#pragma once

#include "realtime/backoff.h"
#include "realtime/config.h"
#include "realtime/long_timer.h"
#include "realtime/types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

namespace realtime {

namespace wire {
class Reply;
class Publication;
class ClientInfo;
}  // namespace wire

class Client;

// Where a subscriber stands in a channel's stream: the offset of the last
// publication it has, within the stream generation the server calls the epoch.
struct StreamPosition {
    quint64 offset = 0;
    QString epoch;
};

// One channel of a Client. subscribe() keeps it subscribed: across reconnects,
// temporary server errors (with a jittered back-off) and token expiry, until
// unsubscribe(), a final server error or a token getter that gives no token.
// Where the server keeps the channel's history, the subscription keeps its
// stream position and, when it comes back, gets what it missed, in order and
// once; where it cannot, it says so with recoveryFailed().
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
    // Subscribed again after a gap (a lost connection, a server unsubscribe) but the
    // publications of the gap could not be recovered: the server had no history for
    // the channel, or no longer the part that was missed. The owner reloads what it
    // shows from elsewhere.
    void recoveryFailed();

private:
    friend class Client;
    friend class ClientProbe;  // defined only by tests and benchmarks

    Subscription(Client *client, QString channel, SubscriptionConfig config);

    const SubscriptionConfig &config() const { return config_; }
    const std::optional<StreamPosition> &position() const { return position_; }
    quint64 generation() const { return generation_; }

    // Called by the client.
    void onClientConnected();
    void onConnectionLost(bool clientDisconnected);
    void handleSubscribeReply(const wire::Reply &reply);
    void handleSubRefreshReply(const wire::Reply &reply);
    void handleServerUnsubscribe(quint32 code, const QString &reason);
    void deliver(const wire::Publication &publication);
    // False for a publication the subscriber already has (at or before its position).
    bool advancePosition(const wire::Publication &publication);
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
    QTimer stableTimer_;  // resets the resubscribe back-off once subscribed long enough
    LongTimer refreshTimer_;
    std::optional<StreamPosition> position_;  // kept while the server keeps the channel's stream
    bool gap_ = false;                        // was subscribed and lost it: publications may have been missed
};

}  // namespace realtime
