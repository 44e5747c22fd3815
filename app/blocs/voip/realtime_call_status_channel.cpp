/*
 * Keeps one real-time client and one subscription per "chat:call:<uuid>" channel. open creates the
 * client when needed, subscribes through addSubscription, and wires the subscription's publication
 * and recovery-failure signals to message and historyLost once per channel. It then connects the
 * client and subscribes. close removes the channel's wiring and subscription and marks any
 * subscribe still in progress as closed. reset bumps epoch_, releases every waiter and discards
 * the client. Each coroutine captures epoch_ before it awaits and drops its result if reset ran
 * meanwhile. pendingSubscriptions_ lines up concurrent subscribes to one channel through each
 * Pending's settled signal.
 */
#include "blocs/voip/realtime_call_status_channel.h"

#include "completion/signal_wait.h"
#include "core/time_cap.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

using namespace std::chrono_literals;

// Shared between the coroutine that makes a subscription and any later subscribe of the same
// channel that waits for it.
struct RealtimeCallStatusChannel::Pending {
    TimeCap::Settled settled;
    // Set before settled is emitted, so a waiter that arrives afterwards does not wait for a
    // signal that has already fired.
    bool done = false;
    bool closed = false;  // the call's channel was closed before the subscription was made
};

RealtimeCallStatusChannel::RealtimeCallStatusChannel(Services services, QObject *parent)
    : CallStatusChannel(parent), services_(std::move(services)) {}

RealtimeCallStatusChannel::~RealtimeCallStatusChannel() = default;

realtime::Client *RealtimeCallStatusChannel::client() const {
    return client_.data();
}

QCoro::Task<void> RealtimeCallStatusChannel::open(QString uuid) {
    QPointer<RealtimeCallStatusChannel> self(this);
    co_await initClient();
    if (!self) {
        co_return;
    }
    const QString channel = channelName(uuid);
    co_await addSubscription(channel);
    if (!self) {
        co_return;
    }
    realtime::Subscription *subscription = subscriptions_.value(channel);
    // Absent when no client could be made, when the token fetch failed, or when close or reset ran
    // during the awaits.
    if (subscription == nullptr || !client_) {
        co_return;
    }
    // A second open of the same call would otherwise connect the handlers again and emit every
    // message twice. close removes the entry, so a reopened call is wired again.
    if (!wiredChannels_.contains(channel)) {
        wiredChannels_.insert(channel);
        wire(channel, subscription);
    }
    client_->connect();
    subscription->subscribe();
}

void RealtimeCallStatusChannel::wire(const QString &channel, realtime::Subscription *subscription) {
    // "chat:call:abc" gives "abc".
    const QString uuid = channel.mid(QStringLiteral("chat:call:").size());
    connect(subscription, &realtime::Subscription::publication, this,
            [this, uuid, channel](const realtime::Publication &publication) {
                const std::optional<QJsonObject> json = publication.json();
                if (!json) {
                    services_.logError(QStringLiteral("call channel ") + channel +
                                       QStringLiteral(": publication is not a JSON object; dropped"));
                    return;
                }
                Q_EMIT message(uuid, *json);
            });
    // A resubscribe that could not recover the channel's history may have missed a final status.
    QObject::connect(subscription, &realtime::Subscription::recoveryFailed, this,
                     [this, uuid] { Q_EMIT historyLost(uuid); });
}

QCoro::Task<void> RealtimeCallStatusChannel::close(QString uuid) {
    const QString channel = channelName(uuid);
    wiredChannels_.remove(channel);
    // A subscribe still waiting for its token must not subscribe the ended call's channel.
    if (const std::shared_ptr<Pending> pending = pendingSubscriptions_.value(channel)) {
        pending->closed = true;
    }
    // take removes the entry even when there is no client, so hasSubscription turns false at once.
    realtime::Subscription *subscription = subscriptions_.take(channel);
    if (subscription != nullptr && client_) {
        client_->removeSubscription(subscription);
    }
    co_return;
}

void RealtimeCallStatusChannel::reset() {
    // Any initClient or addSubscription parked at an await sees the new epoch and drops what it
    // fetched.
    ++epoch_;
    subscriptions_.clear();
    wiredChannels_.clear();
    // Waiters in addSubscription wake, find closed unset and return without subscribing.
    for (const auto &pending : std::as_const(pendingSubscriptions_)) {
        pending->done = true;
        Q_EMIT pending->settled.settled();
    }
    pendingSubscriptions_.clear();
    if (client_) {
        client_->disconnect();
        client_->deleteLater();
    }
    client_.clear();
}

QCoro::Task<void> RealtimeCallStatusChannel::initClient() {
    // An unset isLoggedIn counts as logged in.
    if (services_.isLoggedIn && !services_.isLoggedIn()) {
        co_return;
    }
    QPointer<RealtimeCallStatusChannel> self(this);
    const quint64 epoch = epoch_;
    const std::optional<QString> address = co_await services_.serviceHost();
    if (!self || epoch != epoch_) {
        co_return;
    }
    if (!address || address->isEmpty()) {
        services_.logError(QStringLiteral("WebSocket URL is null"));
        co_return;
    }
    const QString token = co_await services_.connectToken();
    // Two concurrent opens both fetch; the one that resumes second finds the client already made.
    if (!self || epoch != epoch_ || client_) {
        co_return;  // a client exists: the address and token just fetched are not used
    }
    realtime::ClientConfig config;
    config.token = token;
    config.getToken = services_.connectToken;
    config.timeout = 10s;
    config.minReconnectDelay = 500ms;
    config.maxReconnectDelay = 20s;
    config.maxServerPingDelay = 10s;
    client_ = new realtime::Client(QUrl(*address), config, this);
}

QCoro::Task<void> RealtimeCallStatusChannel::addSubscription(QString channel) {
    if (!client_) {
        services_.logError(QStringLiteral("Centrifuge client is not initialized"));
        co_return;
    }
    if (subscriptions_.contains(channel)) {
        co_return;
    }
    QPointer<RealtimeCallStatusChannel> self(this);
    // Example: open, close, then open again while the first token fetch runs. The second subscribe
    // waits, finds the earlier one closed, removes its entry and loops in case yet another is
    // queued.
    while (const std::shared_ptr<Pending> earlier = pendingSubscriptions_.value(channel)) {
        if (!earlier->done) {
            co_await nextSignal(&earlier->settled, &TimeCap::Settled::settled);
        }
        // An earlier subscribe closed before it was made leaves this one to make it.
        if (!self || !earlier->closed || subscriptions_.contains(channel)) {
            co_return;
        }
        // Only its own entry is removed; a concurrent waiter may already have replaced it.
        if (pendingSubscriptions_.value(channel) == earlier) {
            pendingSubscriptions_.remove(channel);
        }
    }
    // reset during the wait clears the client.
    if (!client_) {
        co_return;
    }
    const quint64 epoch = epoch_;
    auto pending = std::make_shared<Pending>();
    pendingSubscriptions_.insert(channel, pending);
    try {
        const QString token = co_await services_.channelToken(channel);
        // Every condition is checked again after the token await, because close, reset or another
        // subscribe may have run meanwhile.
        if (self && epoch == epoch_ && client_ && !pending->closed && !subscriptions_.contains(channel)) {
            realtime::SubscriptionConfig config;
            config.recoverable = true;
            config.token = token;
            config.getToken = services_.channelToken;
            config.minResubscribeDelay = 500ms;
            config.maxResubscribeDelay = 20s;
            // Any subscription the client already holds under this name is removed first, so the
            // new config replaces it.
            if (realtime::Subscription *existing = client_->getSubscription(channel)) {
                client_->removeSubscription(existing);
            }
            subscriptions_.insert(channel, client_->newSubscription(channel, config));
        }
    } catch (const std::exception &e) {
        if (self) {
            services_.logError(QStringLiteral("_addSubscription failed for ") + channel + QStringLiteral(": ") +
                               QString::fromUtf8(e.what()));
        }
    }
    // Set even after a failure, so later waiters are not left waiting.
    pending->done = true;
    // reset may already have cleared the entry, or a later subscribe may have replaced it.
    if (self && pendingSubscriptions_.value(channel) == pending) {
        pendingSubscriptions_.remove(channel);
    }
    // Pending is kept alive by this shared_ptr, so the emit is valid even if this channel object
    // is gone.
    Q_EMIT pending->settled.settled();
}
