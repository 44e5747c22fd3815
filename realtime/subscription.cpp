#include "realtime/subscription.h"

#include "completion/signal_wait.h"
#include "realtime/client.h"
#include "realtime/log.h"
#include "realtime/schedule.h"
#include "realtime/wire_convert.h"

#include <QPointer>

namespace realtime {

Subscription::Subscription(Client *client, QString channel, SubscriptionConfig config)
    : QObject(client),
      client_(client),
      channel_(std::move(channel)),
      config_(std::move(config)),
      token_(config_.token),
      resubscribeBackoff_(config_.minResubscribeDelay, config_.maxResubscribeDelay),
      refreshBackoff_(config_.minResubscribeDelay, config_.maxResubscribeDelay),
      refreshTimer_(this) {
    resubscribeTimer_.setSingleShot(true);
    QObject::connect(&resubscribeTimer_, &QTimer::timeout, this, [this] {
        if (state_ == SubscriptionState::Subscribing && client_->state() == ClientState::Connected) {
            startSubscribing();
        }
    });
    QObject::connect(&refreshTimer_, &LongTimer::timeout, this, [this] { refreshToken(generation_); });
    stableTimer_.setSingleShot(true);
    QObject::connect(&stableTimer_, &QTimer::timeout, this, [this] { resubscribeBackoff_.reset(); });
}

Subscription::~Subscription() = default;

void Subscription::subscribe() {
    if (state_ != SubscriptionState::Unsubscribed) {
        return;
    }
    resubscribeBackoff_.reset();
    moveToSubscribing(UnsubscribeCode::SubscribeCalled, QStringLiteral("subscribe called"));
    if (state_ == SubscriptionState::Subscribing && client_->state() == ClientState::Connected) {
        startSubscribing();
    }
}

void Subscription::unsubscribe() {
    if (state_ == SubscriptionState::Unsubscribed) {
        return;
    }
    // Also when a subscribe is still on its way: the server may accept it after all.
    client_->sendUnsubscribe(channel_);
    moveToUnsubscribed(UnsubscribeCode::UnsubscribeCalled, QStringLiteral("unsubscribe called"));
}

QCoro::Task<void> Subscription::ready(std::chrono::milliseconds timeout) {
    if (state_ == SubscriptionState::Subscribed) {
        co_return;
    }
    if (state_ == SubscriptionState::Unsubscribed) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("not subscribing"), false});
    }
    QPointer<Subscription> self(this);
    const auto changed = co_await nextSignal(this, &Subscription::stateChanged, timeout);
    if (!self) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("subscription removed"), false});
    }
    if (!changed.has_value()) {
        throw RealtimeException(Error{ErrorCode::Timeout, QStringLiteral("not subscribed in time"), true});
    }
    if (*changed != SubscriptionState::Subscribed) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("unsubscribed"), false});
    }
}

// --- driven by the client ---------------------------------------------------

void Subscription::onClientConnected() {
    if (state_ == SubscriptionState::Subscribing) {
        startSubscribing();
    }
}

void Subscription::onConnectionLost(bool clientDisconnected) {
    newAttempt();
    resubscribeTimer_.stop();
    refreshTimer_.stop();
    if (state_ == SubscriptionState::Subscribed) {
        if (clientDisconnected) {
            moveToSubscribing(UnsubscribeCode::ClientDisconnected, QStringLiteral("client disconnected"));
        } else {
            moveToSubscribing(UnsubscribeCode::TransportClosed, QStringLiteral("transport closed"));
        }
    }
}

void Subscription::handleSubscribeReply(const wire::Reply &reply) {
    if (state_ != SubscriptionState::Subscribing) {
        return;
    }
    if (reply.has_error()) {
        const Error failure = fromWire(reply.error());
        qCWarning(lcRealtime) << "subscribe refused:" << failure.toString();
        QPointer<Subscription> self(this);
        const quint64 generation = generation_;
        Q_EMIT error(failure);
        if (!self || generation != generation_ || state_ != SubscriptionState::Subscribing) {
            return;
        }
        if (failure.code == ErrorCode::TokenExpired && config_.getToken) {
            refreshRequired_ = true;
            scheduleResubscribe();
        } else if (failure.temporary || failure.code < 100) {
            scheduleResubscribe();
        } else {
            moveToUnsubscribed(failure.code, failure.message);
        }
        return;
    }
    if (!reply.has_subscribe()) {
        qCWarning(lcRealtime) << "subscribe reply without a result; retrying";
        QPointer<Subscription> self(this);
        const quint64 generation = generation_;
        Q_EMIT error(Error{ErrorCode::ProtocolError, QStringLiteral("subscribe reply without a result"), true});
        if (self && generation == generation_ && state_ == SubscriptionState::Subscribing) {
            scheduleResubscribe();
        }
        return;
    }
    const wire::SubscribeResult &result = reply.subscribe();
    // The back-off starts over only once this subscription has lasted.
    stableTimer_.start(config_.stableSubscriptionTime);
    refreshBackoff_.reset();
    if (result.expires() && result.ttl() > 0 && config_.getToken) {
        refreshTimer_.start(schedule::refreshDelay(result.ttl()));
    }
    // What came back of the gap: all of it only when the server says it recovered.
    const bool missedSome = gap_ && !(result.was_recovering() && result.recovered());
    gap_ = false;
    const QString epoch = fromWire(result.epoch());
    if (!result.recoverable()) {
        position_.reset();
    } else if (!position_ || position_->epoch != epoch) {
        // A new stream: offsets of the old one mean nothing in it.
        position_ = StreamPosition{0, epoch};
    }
    QPointer<Subscription> self(this);
    const quint64 generation = generation_;
    setState(SubscriptionState::Subscribed);
    if (!self || generation != generation_) {
        return;
    }
    Q_EMIT subscribed();
    for (const wire::Publication &publication : result.publications()) {
        if (!self || generation != generation_) {
            return;
        }
        deliver(publication);
    }
    if (!self || generation != generation_) {
        return;
    }
    if (position_ && result.offset() > position_->offset) {
        position_->offset = result.offset();  // the stream's top, where later publications continue
    }
    if (missedSome) {
        qCInfo(lcRealtime) << "publications missed while away could not be recovered";
        Q_EMIT recoveryFailed();
    }
}

void Subscription::handleSubRefreshReply(const wire::Reply &reply) {
    if (state_ != SubscriptionState::Subscribed) {
        return;
    }
    if (!reply.has_error() && !reply.has_sub_refresh()) {
        qCWarning(lcRealtime) << "channel token refresh reply without a result; retrying";
        refreshTimer_.start(refreshBackoff_.next());
        return;
    }
    if (!reply.has_error()) {
        refreshBackoff_.reset();
        const wire::SubRefreshResult &result = reply.sub_refresh();
        if (result.expires() && result.ttl() > 0) {
            refreshTimer_.start(schedule::refreshDelay(result.ttl()));
        }
        return;
    }
    const Error failure = fromWire(reply.error());
    qCWarning(lcRealtime) << "channel token refresh refused:" << failure.toString();
    QPointer<Subscription> self(this);
    const quint64 generation = generation_;
    Q_EMIT error(failure);
    if (!self || generation != generation_ || state_ != SubscriptionState::Subscribed) {
        return;
    }
    if (failure.temporary) {
        refreshTimer_.start(refreshBackoff_.next());
        return;
    }
    // Leave and come back with a fresh token; the two commands reach the server in order.
    client_->sendUnsubscribe(channel_);
    refreshRequired_ = true;
    newAttempt();
    moveToSubscribing(UnsubscribeCode::Resubscribe, QStringLiteral("token refresh refused"));
    if (state_ == SubscriptionState::Subscribing) {
        startSubscribing();
    }
}

void Subscription::handleServerUnsubscribe(quint32 code, const QString &reason) {
    if (state_ == SubscriptionState::Unsubscribed) {
        return;
    }
    qCInfo(lcRealtime) << "server unsubscribed a channel" << code << reason;
    newAttempt();
    refreshTimer_.stop();
    if (UnsubscribeCode::shouldResubscribe(code)) {
        moveToSubscribing(code, reason);
        if (state_ == SubscriptionState::Subscribing) {
            scheduleResubscribe();
        }
    } else {
        moveToUnsubscribed(code, reason);
    }
}

void Subscription::deliver(const wire::Publication &publication) {
    if (state_ == SubscriptionState::Subscribed && advancePosition(publication)) {
        Q_EMIT this->publication(fromWire(publication));
    }
}

bool Subscription::advancePosition(const wire::Publication &publication) {
    if (!position_ || publication.offset() == 0) {
        return true;  // no stream kept for this channel
    }
    if (publication.offset() <= position_->offset) {
        return false;  // had it already, from a recovery or an earlier push
    }
    position_->offset = publication.offset();
    return true;
}

void Subscription::deliverJoin(const wire::ClientInfo &info) {
    if (state_ == SubscriptionState::Subscribed) {
        Q_EMIT joined(fromWire(info));
    }
}

void Subscription::deliverLeave(const wire::ClientInfo &info) {
    if (state_ == SubscriptionState::Subscribed) {
        Q_EMIT left(fromWire(info));
    }
}

// --- subscribing ------------------------------------------------------------

bool Subscription::needsToken() const {
    return config_.getToken && (refreshRequired_ || token_.isEmpty());
}

void Subscription::startSubscribing() {
    resubscribeTimer_.stop();
    subscribeWithToken(newAttempt());
}

QCoro::Task<void> Subscription::subscribeWithToken(quint64 generation) {
    QPointer<Subscription> self(this);
    if (needsToken()) {
        QString token;
        std::optional<Error> failure;
        try {
            token = co_await config_.getToken(channel_);
        } catch (...) {
            failure =
                currentExceptionAsError(ErrorCode::TokenFetchFailed, QStringLiteral("channel token getter failed"));
        }
        if (!self || generation != generation_ || state_ != SubscriptionState::Subscribing) {
            co_return;
        }
        if (failure) {
            qCWarning(lcRealtime) << "channel token fetch failed; retrying";
            Q_EMIT error(*failure);
            if (self && generation == generation_ && state_ == SubscriptionState::Subscribing) {
                scheduleResubscribe();
            }
            co_return;
        }
        if (token.isEmpty()) {
            qCWarning(lcRealtime) << "no channel token; unsubscribing";
            moveToUnsubscribed(UnsubscribeCode::Unauthorized, QStringLiteral("unauthorized"));
            co_return;
        }
        token_ = token;
        refreshRequired_ = false;
    }
    if (client_->state() == ClientState::Connected) {
        client_->sendSubscribe(this, generation, token_);
    }
}

void Subscription::scheduleResubscribe() {
    resubscribeTimer_.start(resubscribeBackoff_.next());
}

QCoro::Task<void> Subscription::refreshToken(quint64 generation) {
    if (!config_.getToken || state_ != SubscriptionState::Subscribed) {
        co_return;
    }
    QPointer<Subscription> self(this);
    QString token;
    std::optional<Error> failure;
    try {
        token = co_await config_.getToken(channel_);
    } catch (...) {
        failure = currentExceptionAsError(ErrorCode::TokenFetchFailed, QStringLiteral("channel token getter failed"));
    }
    if (!self || generation != generation_ || state_ != SubscriptionState::Subscribed) {
        co_return;
    }
    if (failure) {
        qCWarning(lcRealtime) << "channel token refresh failed; retrying";
        Q_EMIT error(*failure);
        if (self && generation == generation_) {
            refreshTimer_.start(refreshBackoff_.next());
        }
        co_return;
    }
    if (token.isEmpty()) {
        qCWarning(lcRealtime) << "no channel token on refresh; unsubscribing";
        client_->sendUnsubscribe(channel_);
        moveToUnsubscribed(UnsubscribeCode::Unauthorized, QStringLiteral("unauthorized"));
        co_return;
    }
    token_ = token;
    client_->sendSubRefresh(this, generation, token_);
}

// --- state ------------------------------------------------------------------

void Subscription::moveToSubscribing(quint32 code, const QString &reason) {
    if (state_ == SubscriptionState::Subscribing) {
        return;
    }
    setState(SubscriptionState::Subscribing);
    Q_EMIT subscribing(code, reason);
}

void Subscription::moveToUnsubscribed(quint32 code, const QString &reason) {
    newAttempt();
    resubscribeTimer_.stop();
    refreshTimer_.stop();
    // Left for good: a later subscribe() starts afresh, with nothing to recover.
    position_.reset();
    gap_ = false;
    if (state_ == SubscriptionState::Unsubscribed) {
        return;
    }
    setState(SubscriptionState::Unsubscribed);
    Q_EMIT unsubscribed(code, reason);
}

quint64 Subscription::newAttempt() {
    generation_ = client_->nextSubscriptionAttempt();
    return generation_;
}

void Subscription::setState(SubscriptionState state) {
    if (state_ == state) {
        return;
    }
    if (state_ == SubscriptionState::Subscribed && state == SubscriptionState::Subscribing) {
        gap_ = true;  // publications from now on may be missed; the next subscribe tells
    }
    if (state != SubscriptionState::Subscribed) {
        stableTimer_.stop();
    }
    state_ = state;
    Q_EMIT stateChanged(state);
}

}  // namespace realtime
