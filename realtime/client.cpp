#include "realtime/client.h"

#include "realtime/log.h"
#include "realtime/next_state.h"
#include "realtime/schedule.h"
#include "realtime/subscription.h"
#include "realtime/wire_convert.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <optional>
#include <stdexcept>

namespace realtime {

namespace {

// One call of the connection token getter: the token, or why there is none.
struct TokenFetch {
    QString token;
    std::optional<Error> failure;
};

// Takes the getter by value: the client may be deleted while the call is out.
QCoro::Task<TokenFetch> fetchToken(ConnectionTokenGetter getToken) {
    TokenFetch fetched;
    try {
        fetched.token = co_await getToken();
    } catch (...) {
        fetched.failure = currentExceptionAsError(ErrorCode::TokenFetchFailed, QStringLiteral("token getter failed"));
    }
    co_return fetched;
}

}  // namespace

Client::Client(QUrl url, ClientConfig config, QObject *parent)
    : QObject(parent),
      url_(std::move(url)),
      config_(std::move(config)),
      token_(config_.token),
      requests_(config_.timeout, this),
      reconnectBackoff_(config_.minReconnectDelay, config_.maxReconnectDelay),
      refreshBackoff_(config_.minReconnectDelay, config_.maxReconnectDelay),
      refreshTimer_(this),
      decoder_(std::make_unique<FrameDecoder<wire::Reply>>()) {
    for (QTimer *timer : {&reconnectTimer_, &attemptTimer_, &pingTimer_, &stableTimer_}) {
        timer->setSingleShot(true);
    }
    QObject::connect(&stableTimer_, &QTimer::timeout, this, [this] { reconnectBackoff_.reset(); });
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, &Client::startAttempt);
    QObject::connect(&attemptTimer_, &QTimer::timeout, this, [this] {
        qCWarning(lcRealtime) << "connect attempt timed out";
        reconnect(DisconnectCode::RequestTimeout, QStringLiteral("connect timeout"));
    });
    QObject::connect(&pingTimer_, &QTimer::timeout, this, [this] {
        qCWarning(lcRealtime) << "no ping from the server in time; reconnecting";
        reconnect(DisconnectCode::NoPing, QStringLiteral("no ping"));
    });
    QObject::connect(&refreshTimer_, &LongTimer::timeout, this, [this] { refreshConnection(transport_); });
    QObject::connect(&requests_, &RequestTracker::timedOut, this,
                     [this](quint32, const RequestTracker::Request &request) { onRequestTimedOut(request); });
}

Client::~Client() {
    ++attempt_;
    closeTransport();
}

void Client::connect() {
    if (state_ != ClientState::Disconnected) {
        return;
    }
    reconnectBackoff_.reset();
    moveToConnecting(DisconnectCode::ConnectCalled, QStringLiteral("connect called"));
    startAttempt();
}

void Client::disconnect() {
    if (state_ == ClientState::Disconnected) {
        return;
    }
    moveToDisconnected(DisconnectCode::DisconnectCalled, QStringLiteral("disconnect called"));
}

QCoro::Task<void> Client::ready(std::chrono::milliseconds timeout) {
    if (state_ == ClientState::Connected) {
        co_return;
    }
    if (state_ == ClientState::Disconnected) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("client is disconnected"), false});
    }
    QPointer<Client> self(this);
    const std::optional<ClientState> changed = co_await NextState(this, timeout);
    if (!self) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("client destroyed"), false});
    }
    if (!changed.has_value()) {
        throw RealtimeException(Error{ErrorCode::Timeout, QStringLiteral("not connected in time"), true});
    }
    if (*changed != ClientState::Connected) {
        throw RealtimeException(Error{ErrorCode::TransportClosed, QStringLiteral("client disconnected"), false});
    }
}

Subscription *Client::newSubscription(const QString &channel, SubscriptionConfig config) {
    if (subscriptions_.contains(channel)) {
        throw std::invalid_argument("a subscription for this channel exists already");
    }
    auto *subscription = new Subscription(this, channel, std::move(config));
    subscriptions_.insert(channel, subscription);
    subscriptionsByWireName_.insert(channel.toUtf8(), subscription);
    return subscription;
}

Subscription *Client::getSubscription(const QString &channel) const {
    return subscriptions_.value(channel);
}

QList<Subscription *> Client::subscriptions() const {
    return subscriptions_.values();
}

void Client::removeSubscription(Subscription *subscription) {
    if (subscription == nullptr || subscriptions_.value(subscription->channel()) != subscription) {
        return;
    }
    subscription->unsubscribe();
    subscriptions_.remove(subscription->channel());
    subscriptionsByWireName_.remove(subscription->channel().toUtf8());
    subscription->deleteLater();
}

// --- connecting -------------------------------------------------------------

bool Client::needsToken() const {
    return config_.getToken && (refreshRequired_ || token_.isEmpty());
}

void Client::startAttempt() {
    if (state_ != ClientState::Connecting) {
        return;
    }
    attemptConnect(++attempt_);
}

QCoro::Task<void> Client::attemptConnect(quint64 attempt) {
    QPointer<Client> self(this);
    if (needsToken()) {
        const TokenFetch fetched = co_await fetchToken(config_.getToken);
        if (!self || attempt != attempt_ || state_ != ClientState::Connecting) {
            co_return;
        }
        if (fetched.failure) {
            qCWarning(lcRealtime) << "connection token fetch failed; retrying";
            Q_EMIT error(*fetched.failure);
            if (self && attempt == attempt_) {
                scheduleReconnect();
            }
            co_return;
        }
        if (fetched.token.isEmpty()) {
            qCWarning(lcRealtime) << "no connection token; staying disconnected";
            moveToDisconnected(DisconnectCode::Unauthorized, QStringLiteral("unauthorized"));
            co_return;
        }
        token_ = fetched.token;
        refreshRequired_ = false;
    }
    openTransport();
}

void Client::openTransport() {
    closeTransport();
    const quint64 transport = ++transport_;
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_->setMaxAllowedIncomingMessageSize(quint64(config_.maxFrameSize));
    socket_->setMaxAllowedIncomingFrameSize(quint64(config_.maxFrameSize));
    QObject::connect(socket_, &QWebSocket::connected, this, [this, transport] {
        if (transport == transport_) {
            onTransportOpen();
        }
    });
    QObject::connect(socket_, &QWebSocket::binaryMessageReceived, this, [this, transport](const QByteArray &frame) {
        if (transport == transport_) {
            onFrame(frame);
        }
    });
    QObject::connect(socket_, &QWebSocket::textMessageReceived, this, [](const QString &) {
        qCWarning(lcRealtime) << "dropping a text frame; the protobuf protocol uses binary frames";
    });
    // A refused connection reports only an error, a closed one also "disconnected";
    // both end in the unconnected state, looked at once the socket has settled.
    auto settle = [this, transport] {
        QMetaObject::invokeMethod(
            this, [this, transport] { onTransportGone(transport); }, Qt::QueuedConnection);
    };
    QObject::connect(socket_, &QWebSocket::disconnected, this, settle);
    QObject::connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, settle](QAbstractSocket::SocketError code) {
                         qCInfo(lcRealtime) << "transport error" << code;
                         settle();
                     });

    QNetworkRequest request(url_);
    for (auto it = config_.headers.cbegin(); it != config_.headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QString::fromLatin1(kSubprotocol)});
    attemptTimer_.start(config_.timeout);
    qCInfo(lcRealtime) << "opening" << url_.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    socket_->open(request, options);
}

void Client::closeTransport() {
    ++transport_;
    transportOpen_ = false;
    sendPong_ = false;
    pingWatchdog_ = std::chrono::milliseconds(0);
    requests_.clear();
    outgoing_.clear();
    attemptTimer_.stop();
    pingTimer_.stop();
    refreshTimer_.stop();
    stableTimer_.stop();
    if (socket_ != nullptr) {
        QWebSocket *socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

void Client::onTransportOpen() {
    transportOpen_ = true;
    if (socket_->subprotocol() != QLatin1String(kSubprotocol)) {
        qCWarning(lcRealtime) << "server did not confirm the subprotocol; continuing";
    }
    wire::Command command;
    wire::ConnectRequest *connect = command.mutable_connect();
    connect->set_token(toWire(token_));
    connect->set_name(toWire(config_.name));
    connect->set_version(toWire(config_.version));
    sendRequest(command, {RequestTracker::Kind::Connect, {}, 0});
}

void Client::onTransportGone(quint64 transport) {
    if (transport != transport_ || socket_ == nullptr || socket_->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    const quint32 code = socket_->closeCode();
    QString reason = socket_->closeReason();
    // Older servers put {"reason": ..., "reconnect": ...} in the close frame's reason.
    std::optional<bool> advice;
    if (const std::optional<QJsonObject> json = parseJsonObject(reason.toUtf8())) {
        if (const QJsonValue reconnect = json->value(QStringLiteral("reconnect")); reconnect.isBool()) {
            advice = reconnect.toBool();
        }
        if (const QJsonValue text = json->value(QStringLiteral("reason")); text.isString()) {
            reason = text.toString();
        }
    }
    qCInfo(lcRealtime) << "transport closed" << code << reason;
    closeTransport();
    handleServerClose(code, reason, advice);
}

void Client::handleServerClose(quint32 code, const QString &reason, std::optional<bool> advice) {
    if (state_ == ClientState::Disconnected) {
        return;
    }
    // The server's advice wins; the code ranges decide where it gave none.
    if (!advice.value_or(DisconnectCode::shouldReconnect(code))) {
        moveToDisconnected(code, reason);
        return;
    }
    if (code >= 3000) {
        reconnect(code, reason);
    } else {
        reconnect(DisconnectCode::TransportClosed, QStringLiteral("transport closed"));
    }
}

// --- incoming ---------------------------------------------------------------

void Client::onFrame(const QByteArray &frame) {
    restartPingWatchdog();  // any traffic shows the connection is alive
    if (dispatching_) {
        // A handler ran a nested event loop: decode this frame on its own.
        FrameDecoder<wire::Reply> nested;
        const auto replies = nested.decode(frame);
        if (!nested.ok()) {
            qCWarning(lcRealtime) << "dropping a malformed frame of" << frame.size() << "bytes";
            return;
        }
        dispatchReplies(replies);
        return;
    }
    const auto replies = decoder_->decode(frame);
    if (!decoder_->ok()) {
        qCWarning(lcRealtime) << "dropping a malformed frame of" << frame.size() << "bytes";
        return;
    }
    dispatching_ = true;
    QPointer<Client> self(this);
    dispatchReplies(replies);
    if (self) {
        dispatching_ = false;
    }
}

void Client::dispatchReplies(std::span<wire::Reply *const> replies) {
    QPointer<Client> self(this);
    const quint64 transport = transport_;
    for (const wire::Reply *reply : replies) {
        handleReply(*reply);
        if (!self || transport != transport_) {
            return;  // the client is gone or dropped this connection: the rest is stale
        }
    }
}

void Client::handleReply(const wire::Reply &reply) {
    if (reply.id() != 0) {
        handleCommandReply(reply);
    } else if (reply.has_push()) {
        handlePush(reply.push());
    } else if (reply.has_error()) {
        qCWarning(lcRealtime) << "error without a command:" << fromWire(reply.error()).toString();
    } else {
        sendPong();  // an empty reply is the server's ping
    }
}

void Client::handleCommandReply(const wire::Reply &reply) {
    const auto request = requests_.take(reply.id());
    if (!request) {
        qCDebug(lcRealtime) << "reply to an unknown command" << reply.id();
        return;
    }
    switch (request->kind) {
        case RequestTracker::Kind::Connect:
            handleConnectReply(reply);
            break;
        case RequestTracker::Kind::Refresh:
            handleRefreshReply(reply);
            break;
        case RequestTracker::Kind::Unsubscribe:
            if (reply.has_error()) {
                // The server may still hold the channel; only a new connection sets that straight.
                qCWarning(lcRealtime) << "unsubscribe refused:" << fromWire(reply.error()).toString();
                reconnect(DisconnectCode::UnsubscribeError, QStringLiteral("unsubscribe error"));
            }
            break;
        case RequestTracker::Kind::Subscribe:
        case RequestTracker::Kind::SubRefresh: {
            Subscription *subscription = subscriptions_.value(request->channel);
            if (subscription == nullptr || subscription->generation() != request->generation) {
                return;  // an answer to an attempt that was given up
            }
            if (request->kind == RequestTracker::Kind::Subscribe) {
                subscription->handleSubscribeReply(reply);
            } else {
                subscription->handleSubRefreshReply(reply);
            }
            break;
        }
    }
}

void Client::handleConnectReply(const wire::Reply &reply) {
    attemptTimer_.stop();
    if (reply.has_error()) {
        handleConnectError(fromWire(reply.error()));
        return;
    }
    if (!reply.has_connect()) {
        handleConnectError(Error{ErrorCode::ProtocolError, QStringLiteral("connect reply without a result"), true});
        return;
    }
    const wire::ConnectResult &result = reply.connect();
    clientId_ = fromWire(result.client());
    // The back-off starts over only once this connection has lasted.
    stableTimer_.start(config_.stableConnectionTime);
    refreshBackoff_.reset();
    sendPong_ = result.pong();
    pingWatchdog_ = schedule::pingWatchdog(result.ping(), config_.maxServerPingDelay);
    restartPingWatchdog();
    if (result.expires() && result.ttl() > 0) {
        scheduleRefresh(schedule::refreshDelay(result.ttl()));
    }
    qCInfo(lcRealtime) << "connected as" << clientId_;
    const quint64 transport = transport_;
    QPointer<Client> self(this);
    setState(ClientState::Connected);
    if (!self || transport != transport_) {
        return;
    }
    Q_EMIT connected(clientId_);
    if (self && transport == transport_) {
        notifySubscriptionsConnected();
    }
}

void Client::handleConnectError(const Error &failure) {
    qCWarning(lcRealtime) << "connect refused:" << failure.toString();
    QPointer<Client> self(this);
    Q_EMIT error(failure);
    if (!self || state_ != ClientState::Connecting) {
        return;
    }
    if (failure.code == ErrorCode::TokenExpired) {
        if (!config_.getToken) {
            moveToDisconnected(DisconnectCode::Unauthorized, QStringLiteral("token expired"));
            return;
        }
        refreshRequired_ = true;
    }
    if (failure.code < 100 || failure.temporary || failure.code == ErrorCode::TokenExpired) {
        closeTransport();
        scheduleReconnect();
    } else {
        moveToDisconnected(failure.code, failure.message);
    }
}

void Client::handleRefreshReply(const wire::Reply &reply) {
    if (reply.has_error()) {
        const Error failure = fromWire(reply.error());
        qCWarning(lcRealtime) << "token refresh refused:" << failure.toString();
        QPointer<Client> self(this);
        Q_EMIT error(failure);
        if (!self || state_ != ClientState::Connected) {
            return;
        }
        if (failure.temporary) {
            scheduleRefresh(refreshBackoff_.next());
        } else {
            refreshRequired_ = true;
            reconnect(DisconnectCode::Expired, QStringLiteral("refresh refused"));
        }
        return;
    }
    if (!reply.has_refresh()) {
        qCWarning(lcRealtime) << "token refresh reply without a result; retrying";
        scheduleRefresh(refreshBackoff_.next());
        return;
    }
    refreshBackoff_.reset();
    const wire::RefreshResult &result = reply.refresh();
    if (result.expires() && result.ttl() > 0) {
        scheduleRefresh(schedule::refreshDelay(result.ttl()));
    }
}

void Client::handlePush(const wire::Push &push) {
    if (push.has_disconnect()) {
        const wire::Disconnect &disconnect = push.disconnect();
        const quint32 code = disconnect.code();
        const QString reason = fromWire(disconnect.reason());
        qCInfo(lcRealtime) << "server disconnect" << code << reason;
        closeTransport();
        handleServerClose(code, reason,
                          disconnect.has_reconnect() ? std::optional<bool>(disconnect.reconnect()) : std::nullopt);
        return;
    }
    if (push.has_message()) {
        Q_EMIT message(bytesFromWire(push.message().data()));
        return;
    }
    const std::string &channel = push.channel();
    Subscription *subscription =
        subscriptionsByWireName_.value(QByteArray::fromRawData(channel.data(), qsizetype(channel.size())));
    if (subscription == nullptr) {
        qCDebug(lcRealtime) << "push for a channel without subscription";
        return;
    }
    if (push.has_pub()) {
        subscription->deliver(push.pub());
    } else if (push.has_join()) {
        subscription->deliverJoin(push.join().info());
    } else if (push.has_leave()) {
        subscription->deliverLeave(push.leave().info());
    } else if (push.has_unsubscribe()) {
        subscription->handleServerUnsubscribe(push.unsubscribe().code(), fromWire(push.unsubscribe().reason()));
    } else {
        qCDebug(lcRealtime) << "ignoring a push of a kind this client does not use";
    }
}

void Client::onRequestTimedOut(const RequestTracker::Request &request) {
    qCWarning(lcRealtime) << "request timed out; reconnecting" << int(request.kind);
    // A late answer could still change the server's view; a fresh connection is the sound way out.
    reconnect(DisconnectCode::RequestTimeout, QStringLiteral("request timeout"));
}

// --- outgoing ---------------------------------------------------------------

quint32 Client::sendRequest(wire::Command &command, RequestTracker::Request request) {
    const quint32 id = requests_.add(std::move(request));
    command.set_id(id);
    frame::append(outgoing_, command);
    scheduleFlush();
    return id;
}

void Client::sendSubscribe(Subscription *subscription, quint64 generation, const QString &token) {
    if (state_ != ClientState::Connected) {
        return;
    }
    const SubscriptionConfig &config = subscription->config();
    wire::Command command;
    wire::SubscribeRequest *request = command.mutable_subscribe();
    request->set_channel(toWire(subscription->channel()));
    request->set_token(toWire(token));
    if (!config.data.isEmpty()) {
        request->set_data(config.data.constData(), std::size_t(config.data.size()));
    }
    request->set_positioned(config.positioned);
    request->set_recoverable(config.recoverable);
    if (const std::optional<StreamPosition> &position = subscription->position()) {
        // Ask for what was published since: the server sends it with its reply.
        request->set_recover(true);
        request->set_offset(position->offset);
        request->set_epoch(toWire(position->epoch));
    }
    request->set_join_leave(config.joinLeave);
    sendRequest(command, {RequestTracker::Kind::Subscribe, subscription->channel(), generation});
}

void Client::sendUnsubscribe(const QString &channel) {
    if (state_ != ClientState::Connected) {
        return;
    }
    wire::Command command;
    command.mutable_unsubscribe()->set_channel(toWire(channel));
    sendRequest(command, {RequestTracker::Kind::Unsubscribe, channel, 0});
}

void Client::sendSubRefresh(Subscription *subscription, quint64 generation, const QString &token) {
    if (state_ != ClientState::Connected) {
        return;
    }
    wire::Command command;
    wire::SubRefreshRequest *request = command.mutable_sub_refresh();
    request->set_channel(toWire(subscription->channel()));
    request->set_token(toWire(token));
    sendRequest(command, {RequestTracker::Kind::SubRefresh, subscription->channel(), generation});
}

void Client::sendPong() {
    if (!sendPong_) {
        return;
    }
    frame::appendEmpty(outgoing_);
    scheduleFlush();
}

// Commands of one event-loop turn leave together in one frame.
void Client::scheduleFlush() {
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, &Client::flush, Qt::QueuedConnection);
}

void Client::flush() {
    flushScheduled_ = false;
    if (outgoing_.isEmpty() || socket_ == nullptr || !transportOpen_) {
        return;
    }
    socket_->sendBinaryMessage(outgoing_);
    outgoing_.clear();
}

// --- keep-alive and refresh -------------------------------------------------

void Client::restartPingWatchdog() {
    if (state_ == ClientState::Disconnected || pingWatchdog_.count() <= 0 || !transportOpen_) {
        return;
    }
    pingTimer_.start(pingWatchdog_);
}

void Client::scheduleRefresh(std::chrono::milliseconds delay) {
    if (!config_.getToken) {
        return;  // nothing to refresh with: the server will close the connection when it expires
    }
    refreshTimer_.start(delay);
}

QCoro::Task<void> Client::refreshConnection(quint64 transport) {
    QPointer<Client> self(this);
    const TokenFetch fetched = co_await fetchToken(config_.getToken);
    if (!self || transport != transport_ || state_ != ClientState::Connected) {
        co_return;
    }
    if (fetched.failure) {
        qCWarning(lcRealtime) << "connection token refresh failed; retrying";
        Q_EMIT error(*fetched.failure);
        if (self && transport == transport_) {
            scheduleRefresh(refreshBackoff_.next());
        }
        co_return;
    }
    if (fetched.token.isEmpty()) {
        moveToDisconnected(DisconnectCode::Unauthorized, QStringLiteral("unauthorized"));
        co_return;
    }
    token_ = fetched.token;
    wire::Command command;
    command.mutable_refresh()->set_token(toWire(token_));
    sendRequest(command, {RequestTracker::Kind::Refresh, {}, 0});
}

// --- state ------------------------------------------------------------------

void Client::reconnect(quint32 code, const QString &reason) {
    if (state_ == ClientState::Disconnected) {
        return;
    }
    closeTransport();
    moveToConnecting(code, reason);
    if (state_ == ClientState::Connecting) {
        scheduleReconnect();
    }
}

void Client::scheduleReconnect() {
    if (state_ != ClientState::Connecting) {
        return;
    }
    const auto delay = reconnectBackoff_.next();
    qCInfo(lcRealtime) << "reconnecting in" << delay.count() << "ms";
    reconnectTimer_.start(delay);
}

void Client::moveToConnecting(quint32 code, const QString &reason) {
    if (state_ == ClientState::Connecting) {
        return;
    }
    const bool wasConnected = state_ == ClientState::Connected;
    setState(ClientState::Connecting);
    QPointer<Client> self(this);
    Q_EMIT connecting(code, reason);
    if (self && wasConnected) {
        notifySubscriptionsLost(false);
    }
}

void Client::moveToDisconnected(quint32 code, const QString &reason) {
    ++attempt_;
    reconnectTimer_.stop();
    closeTransport();
    if (state_ == ClientState::Disconnected) {
        return;
    }
    qCInfo(lcRealtime) << "disconnected" << code << reason;
    setState(ClientState::Disconnected);
    QPointer<Client> self(this);
    Q_EMIT disconnected(code, reason);
    if (self) {
        notifySubscriptionsLost(true);
    }
}

void Client::setState(ClientState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    if (state != ClientState::Connected) {
        clientId_.clear();
    }
    Q_EMIT stateChanged(state);
}

void Client::notifySubscriptionsConnected() {
    const auto current = subscriptions_.values();
    for (const QPointer<Subscription> subscription : current) {
        if (subscription && state_ == ClientState::Connected) {
            subscription->onClientConnected();
        }
    }
}

void Client::notifySubscriptionsLost(bool clientDisconnected) {
    const auto current = subscriptions_.values();
    for (const QPointer<Subscription> subscription : current) {
        if (subscription) {
            subscription->onConnectionLost(clientDisconnected);
        }
    }
}

}  // namespace realtime
