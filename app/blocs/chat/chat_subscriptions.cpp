#include "blocs/chat/chat_subscriptions.h"

#include <vector>

#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"
#include "models/chat/presence_info.h"

namespace {

const QString kChannelPrefix = QStringLiteral("chat:");

struct PresenceEntry {
    qint64 userId = 0;
    QString type;
    QString username;
    QString channel;
};

// "conn_info" of one presence entry; throws ChatRecordError when it does not read.
PresenceEntry readPresence(const QJsonObject &json) {
    const GetPresenceInfoItem item = GetPresenceInfoItem::fromJson(json);
    static constexpr const char *record = "conn_info";
    return {ChatJson::requireInteger(item.connInfo, QStringLiteral("userId"), record),
            ChatJson::requireText(item.connInfo, QStringLiteral("type"), record),
            ChatJson::requireText(item.connInfo, QStringLiteral("username"), record),
            ChatJson::optionalText(item.connInfo, QStringLiteral("channel"), record).value_or(QString())};
}

QStringList channelsOf(const QList<qint64> &conversationIds) {
    QStringList channels;
    channels.reserve(conversationIds.size());
    for (const qint64 id : conversationIds) {
        channels.append(chatChannel(id));
    }
    return channels;
}

}  // namespace

QString chatChannel(qint64 conversationId) {
    return kChannelPrefix + QString::number(conversationId);
}

std::optional<qint64> chatChannelConversationId(const QString &channel) {
    bool ok = false;
    const qint64 id = channel.mid(kChannelPrefix.size()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

ChatSubscriptions::ChatSubscriptions(ChatContext &context, Handlers handlers)
    : context_(context), handlers_(std::move(handlers)) {}

ChatSubscriptions::~ChatSubscriptions() {
    if (client_) {
        client_->disconnect();
        delete client_.data();
    }
}

void ChatSubscriptions::reset() {
    wiredChannels_.clear();
    gapReloads_.clear();
    subscriptions_.clear();
    if (client_) {
        client_->disconnect();
        client_->deleteLater();
    }
    client_.clear();
    if (connectFlight_) {
        Completion<void> flight = *connectFlight_;
        connectFlight_.reset();
        flight.complete();
    }
}

QCoro::Task<void> ChatSubscriptions::connectClient() {
    if (!context_.services().session.isLoggedIn() || client_) {
        co_return;
    }
    // Concurrent callers share one connect instead of each fetching an address and a token.
    if (connectFlight_) {
        const Completion<void> flight = *connectFlight_;
        co_await flight;
        co_return;
    }
    // Its waiters resume as it ends, even when the owner has gone meanwhile.
    Completion<void> flight;
    connectFlight_ = flight;
    const QPointer<QObject> owner(&context_.owner());  // this part lives as long as its owner
    co_await runConnect(context_.liveness());
    if (owner && connectFlight_ == flight) {
        connectFlight_.reset();
    }
    flight.complete();
}

QCoro::Task<void> ChatSubscriptions::runConnect(ChatLiveness live) {
    ChatBackend &backend = context_.backend();
    LoggerRepository &logger = context_.logger();
    const ChatCubitTiming timing = context_.timing();
    std::exception_ptr failure;
    try {
        const std::optional<QString> url = co_await backend.getChatServiceHost();
        if (!live) {
            co_return;
        }
        if (!url) {
            logger.error(QStringLiteral("WebSocket URL is null"));
            co_return;
        }
        const QString token = co_await backend.getChatConnectToken();
        if (!live || client_) {
            co_return;
        }
        logger.info(QStringLiteral("Initializing Centrifuge Client with url: ") + *url);
        realtime::ClientConfig config;
        config.token = token;
        config.getToken = [&backend] { return backend.getChatConnectToken(); };
        config.version = QString();
        config.timeout = timing.connectTimeout;
        config.minReconnectDelay = timing.minReconnectDelay;
        config.maxReconnectDelay = timing.maxReconnectDelay;
        config.maxServerPingDelay = std::chrono::seconds(10);
        auto *client = new realtime::Client(QUrl(*url), std::move(config), &context_.owner());
        client_ = client;
        client->connect();
        co_await client->ready(timing.connectTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // A client stored before its connect failed stays: reconnecting is its own work.
    const ApiException *api = asApiException(failure);
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        logger.warning(QStringLiteral("initCentrifuge: session expired, skipping chat connect: ") +
                       describeError(failure));
    } else if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        logger.warning(QStringLiteral("initCentrifuge: offline during token refresh, skipping: ") +
                       describeError(failure));
    } else {
        logger.error(QStringLiteral("initCentrifuge failed: ") + describeError(failure));
    }
}

QCoro::Task<void> ChatSubscriptions::activateConversation(qint64 conversationId, bool manageSubscription) {
    context_.logger().info(QStringLiteral("Activating Conversation: ") + QString::number(conversationId));
    const ChatLiveness live = context_.liveness();
    co_await connectClient();
    if (!manageSubscription || !live) {
        co_return;
    }
    co_await updatePresenceInfoMap(conversationId);
    const QString channel = chatChannel(conversationId);
    co_await addSubscription(channel);
    if (!live) {
        co_return;
    }
    handleSubscription(channel);
    // A conversation outside the loaded pages has no other way to its events.
    if (realtime::Subscription *subscription = subscriptions_.value(channel);
        subscription != nullptr && subscription->state() == realtime::SubscriptionState::Unsubscribed) {
        subscription->subscribe();
    }
}

QCoro::Task<void> ChatSubscriptions::activateChannels(QList<qint64> conversationIds) {
    std::vector<QCoro::Task<void>> steps;
    steps.push_back(updatePresenceInfoMapFromConversationIds(conversationIds));
    steps.push_back(addSubscriptionForChats(conversationIds));
    steps.push_back(connectClient());  // what activating each id without its channel amounts to
    std::exception_ptr failure;
    for (QCoro::Task<void> &step : steps) {
        try {
            co_await std::move(step);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChatSubscriptions::addSubscription(QString channel) {
    const ChatLiveness live = context_.liveness();
    if (!client_) {
        context_.logger().warning(QStringLiteral("Centrifuge client is not initialized initializing now"));
        co_await connectClient();
        if (!live) {
            co_return;
        }
    }
    if (subscriptions_.contains(channel)) {
        co_return;
    }
    const std::optional<QString> token =
        co_await context_.guardedCall(context_.backend().getChatSubscriptionToken(channel));
    if (!token || !live) {
        co_return;
    }
    createSubscription(channel, *token);
}

QCoro::Task<void> ChatSubscriptions::addSubscriptionForChats(QList<qint64> conversationIds) {
    const ChatLiveness live = context_.liveness();
    if (!client_) {
        context_.logger().warning(QStringLiteral("Centrifuge client is not initialized initializing now"));
        co_await connectClient();
        if (!live) {
            co_return;
        }
    }
    const QStringList channels = channelsOf(conversationIds);
    const QMap<QString, QString> tokens = co_await context_.backend().getChatSubscriptionTokenMap(channels);
    if (!live) {
        co_return;
    }
    for (const QString &channel : channels) {
        const auto token = tokens.constFind(channel);
        if (token == tokens.cend()) {
            continue;
        }
        createSubscription(channel, token.value());
        handleSubscription(channel);
        if (realtime::Subscription *subscription = subscriptions_.value(channel)) {
            subscription->subscribe();
        }
    }
}

void ChatSubscriptions::createSubscription(const QString &channel, const QString &token) {
    if (subscriptions_.contains(channel) || !client_) {
        return;
    }
    ChatBackend &backend = context_.backend();
    realtime::SubscriptionConfig config;
    config.token = token;
    config.getToken = [&backend](const QString &name) { return backend.getChatSubscriptionToken(name); };
    config.minResubscribeDelay = context_.timing().minReconnectDelay;
    config.maxResubscribeDelay = context_.timing().maxReconnectDelay;
    // Publications missed while disconnected come back on the resubscribe.
    config.recoverable = true;
    realtime::Subscription *subscription = client_->getSubscription(channel);
    if (subscription == nullptr) {
        subscription = client_->newSubscription(channel, std::move(config));
    }
    subscriptions_.insert(channel, subscription);
}

void ChatSubscriptions::handleSubscription(const QString &channel) {
    realtime::Subscription *subscription = subscriptions_.value(channel);
    if (subscription == nullptr || wiredChannels_.contains(channel)) {
        return;
    }
    wiredChannels_.insert(channel);
    // Bound to the owner: the connections end with it, and this part lives as long.
    QObject *owner = &context_.owner();
    QObject::connect(
        subscription, &realtime::Subscription::publication, owner,
        [this, channel](const realtime::Publication &publication) { handlers_.publication(channel, publication); });
    QObject::connect(subscription, &realtime::Subscription::joined, owner,
                     [this, channel](const realtime::ClientInfo &info) { onPresenceEvent(channel, info, true); });
    QObject::connect(subscription, &realtime::Subscription::left, owner,
                     [this, channel](const realtime::ClientInfo &info) { onPresenceEvent(channel, info, false); });
    QObject::connect(subscription, &realtime::Subscription::recoveryFailed, owner,
                     [this, channel] { onRecoveryFailed(channel); });
}

void ChatSubscriptions::onRecoveryFailed(const QString &channel) {
    const std::optional<qint64> conversationId = chatChannelConversationId(channel);
    if (!conversationId || context_.isClosed()) {
        return;
    }
    // After a server restart every channel reports at once: one pass serves them all.
    if (gapReloads_.isEmpty()) {
        QMetaObject::invokeMethod(
            &context_.owner(), [this] { reportGaps(); }, Qt::QueuedConnection);
    }
    gapReloads_.insert(*conversationId);
}

void ChatSubscriptions::reportGaps() {
    const QSet<qint64> affected = std::exchange(gapReloads_, {});
    if (affected.isEmpty() || context_.isClosed() || !context_.services().session.isLoggedIn()) {
        return;
    }
    handlers_.gap(affected);
}

void ChatSubscriptions::onPresenceEvent(const QString &channel, const realtime::ClientInfo &info, bool isActive) {
    LoggerRepository &logger = context_.logger();
    const std::optional<QJsonObject> connInfo = info.connInfoJson();
    if (!connInfo) {
        logger.warning(QStringLiteral("Chat: presence event without readable connInfo on ") + channel);
        return;
    }
    if (isActive) {
        logger.debug(QStringLiteral("Join: ") + QString::fromUtf8(info.connInfo));
    }
    const std::optional<qint64> userId = ChatJson::integerOf(connInfo->value(QStringLiteral("userId")));
    const QJsonValue type = connInfo->value(QStringLiteral("type"));
    const QJsonValue username = connInfo->value(QStringLiteral("username"));
    const QJsonValue reportedChannel = connInfo->value(QStringLiteral("channel"));
    if (!userId || !type.isString() || !username.isString() || !reportedChannel.isString()) {
        logger.warning(QStringLiteral("Chat: presence event with unexpected connInfo on ") + channel);
        return;
    }
    updateActiveParticipantMap(reportedChannel.toString(), isActive, type.toString(), *userId, username.toString());
}

void ChatSubscriptions::updateActiveParticipantMap(const QString &channel, bool isActive, const QString &type,
                                                   qint64 userId, const QString &username) {
    context_.emit(context_.state().with([&](ChatState &s) {
        s.activeParticipantMap.insert(presenceKey(userId, type),
                                      UserPresenceInfo{type, username, channel, userId, isActive});
    }));
}

QCoro::Task<void> ChatSubscriptions::updatePresenceInfoMap(qint64 conversationId) {
    const ChatLiveness live = context_.liveness();
    const QString channel = chatChannel(conversationId);
    const QMap<QString, QJsonObject> entries = co_await context_.backend().getPresenceInfo(channel);
    if (!live) {
        co_return;
    }
    applyPresence(entries, channel);
}

QCoro::Task<void> ChatSubscriptions::updatePresenceInfoMapFromConversationIds(QList<qint64> conversationIds) {
    const ChatLiveness live = context_.liveness();
    const QMap<QString, QJsonObject> entries =
        co_await context_.backend().getPresenceInfoMap(channelsOf(conversationIds));
    if (!live) {
        co_return;
    }
    applyPresence(entries, std::nullopt);  // each entry names its own channel
}

void ChatSubscriptions::applyPresence(const QMap<QString, QJsonObject> &entries,
                                      const std::optional<QString> &channel) {
    QList<PresenceEntry> present;
    for (const QJsonObject &entry : entries) {
        present.append(readPresence(entry));
    }
    context_.emit(context_.state().with([&](ChatState &s) {
        for (const PresenceEntry &entry : std::as_const(present)) {
            s.activeParticipantMap.insert(
                presenceKey(entry.userId, entry.type),
                UserPresenceInfo{entry.type, entry.username, channel.value_or(entry.channel), entry.userId, true});
        }
    }));
}
