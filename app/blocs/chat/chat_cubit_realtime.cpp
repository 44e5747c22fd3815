#include <QCoro/QCoroSignal>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"
#include "models/chat/presence_info.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

// The real-time connection, the conversation channels and presence.

QCoro::Task<void> ChatCubit::initCentrifuge() {
    if (!services_.session.isLoggedIn() || realtimeClient_) {
        co_return;
    }
    // Concurrent callers share one connect instead of each fetching an address and a token.
    if (connectFlight_) {
        const std::shared_ptr<TimeCap::Settled> flight = connectFlight_;
        co_await qCoro(flight.get(), &TimeCap::Settled::settled);
        co_return;
    }
    const std::shared_ptr<TimeCap::Settled> flight = std::make_shared<TimeCap::Settled>();
    connectFlight_ = flight;
    co_await connectClient(liveness());
    if (connectFlight_ == flight) {
        connectFlight_.reset();
    }
    Q_EMIT flight->settled();
}

QCoro::Task<void> ChatCubit::connectClient(Liveness live) {
    ChatBackend &backend = services_.backend;
    LoggerRepository &logger = services_.logger;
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
        if (!live || realtimeClient_) {
            co_return;
        }
        logger.info(QStringLiteral("Initializing Centrifuge Client with url: ") + *url);
        realtime::ClientConfig config;
        config.token = token;
        config.getToken = [&backend] { return backend.getChatConnectToken(); };
        config.version = QString();
        config.timeout = timing_.connectTimeout;
        config.minReconnectDelay = timing_.minReconnectDelay;
        config.maxReconnectDelay = timing_.maxReconnectDelay;
        config.maxServerPingDelay = std::chrono::seconds(10);
        auto *client = new realtime::Client(QUrl(*url), std::move(config), this);
        realtimeClient_ = client;
        client->connect();
        co_await client->ready(timing_.connectTimeout);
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

QCoro::Task<void> ChatCubit::activateConversation(qint64 conversationId, bool manageSubscription) {
    services_.logger.info(QStringLiteral("Activating Conversation: ") + QString::number(conversationId));
    const Liveness live = liveness();
    co_await initCentrifuge();
    if (!manageSubscription || !live) {
        co_return;
    }
    co_await updatePresenceInfoMap(conversationId);
    const QString channel = getChannel(conversationId);
    co_await addSubscription(channel);
    if (!live) {
        co_return;
    }
    handleSubscription(channel);
    // A conversation outside the loaded pages has no other way to its events.
    if (realtime::Subscription *subscription = chatSubscriptions_.value(channel);
        subscription != nullptr && subscription->state() == realtime::SubscriptionState::Unsubscribed) {
        subscription->subscribe();
    }
}

QCoro::Task<void> ChatCubit::activateConversations(bool triggerLoading) {
    if (activation_ && activation_->session == session_ && !activation_->done.isCompleted()) {
        co_await joinActivation(*activation_, triggerLoading);
        co_return;
    }
    const Liveness live = liveness();
    Completion<void> done;
    activation_ = ActivationFlight{session_, triggerLoading, done};
    std::exception_ptr failure;
    try {
        co_await runActivation(triggerLoading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (live && activation_ && activation_->done == done) {
        activation_.reset();
    }
    done.finish(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChatCubit::joinActivation(ActivationFlight flight, bool triggerLoading) {
    const Liveness live = liveness();
    // The running activation may not show its loading; this caller asked for it.
    const bool showLoading = triggerLoading && !flight.showsLoading;
    if (showLoading) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = true; }));
    }
    std::exception_ptr failure;
    try {
        co_await flight.done;
    } catch (...) {
        failure = std::current_exception();
    }
    if (showLoading && live) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = false; }));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChatCubit::runActivation(bool triggerLoading) {
    services_.logger.info(QStringLiteral("Activating Conversations"));
    const Liveness live = liveness();
    const ConversationMap conversations = co_await loadConversations(triggerLoading);
    if (!live || conversations.isEmpty()) {
        co_return;
    }
    co_await activateChannels(conversations.ids());
}

QCoro::Task<void> ChatCubit::activateChannels(QList<qint64> conversationIds) {
    std::vector<QCoro::Task<void>> steps;
    steps.push_back(updatePresenceInfoMapFromConversationIds(conversationIds));
    steps.push_back(addSubscriptionForChats(conversationIds));
    steps.push_back(initCentrifuge());  // what activating each id without its channel amounts to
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

QCoro::Task<void> ChatCubit::addSubscription(QString channel) {
    const Liveness live = liveness();
    if (!realtimeClient_) {
        services_.logger.warning(QStringLiteral("Centrifuge client is not initialized initializing now"));
        co_await initCentrifuge();
        if (!live) {
            co_return;
        }
    }
    if (chatSubscriptions_.contains(channel)) {
        co_return;
    }
    const std::optional<QString> token = co_await guardedCall(services_.backend.getChatSubscriptionToken(channel));
    if (!token || !live) {
        co_return;
    }
    createSubscription(channel, *token);
}

QCoro::Task<void> ChatCubit::addSubscriptionForChats(QList<qint64> conversationIds) {
    const Liveness live = liveness();
    if (!realtimeClient_) {
        services_.logger.warning(QStringLiteral("Centrifuge client is not initialized initializing now"));
        co_await initCentrifuge();
        if (!live) {
            co_return;
        }
    }
    QStringList channels;
    for (const qint64 id : conversationIds) {
        channels.append(getChannel(id));
    }
    const QMap<QString, QString> tokens = co_await services_.backend.getChatSubscriptionTokenMap(channels);
    if (!live) {
        co_return;
    }
    for (const QString &channel : std::as_const(channels)) {
        const auto token = tokens.constFind(channel);
        if (token == tokens.cend()) {
            continue;
        }
        createSubscription(channel, token.value());
        handleSubscription(channel);
        if (realtime::Subscription *subscription = chatSubscriptions_.value(channel)) {
            subscription->subscribe();
        }
    }
}

void ChatCubit::createSubscription(const QString &channel, const QString &token) {
    if (chatSubscriptions_.contains(channel) || !realtimeClient_) {
        return;
    }
    ChatBackend &backend = services_.backend;
    realtime::SubscriptionConfig config;
    config.token = token;
    config.getToken = [&backend](const QString &name) { return backend.getChatSubscriptionToken(name); };
    config.minResubscribeDelay = timing_.minReconnectDelay;
    config.maxResubscribeDelay = timing_.maxReconnectDelay;
    // Publications missed while disconnected come back on the resubscribe.
    config.recoverable = true;
    realtime::Subscription *subscription = realtimeClient_->getSubscription(channel);
    if (subscription == nullptr) {
        subscription = realtimeClient_->newSubscription(channel, std::move(config));
    }
    chatSubscriptions_.insert(channel, subscription);
}

void ChatCubit::handleSubscription(const QString &channel) {
    realtime::Subscription *subscription = chatSubscriptions_.value(channel);
    if (subscription == nullptr || wiredChannels_.contains(channel)) {
        return;
    }
    wiredChannels_.insert(channel);
    connect(subscription, &realtime::Subscription::publication, this,
            [this, channel](const realtime::Publication &publication) { onPublication(channel, publication); });
    connect(subscription, &realtime::Subscription::joined, this,
            [this, channel](const realtime::ClientInfo &info) { onPresenceEvent(channel, info, true); });
    connect(subscription, &realtime::Subscription::left, this,
            [this, channel](const realtime::ClientInfo &info) { onPresenceEvent(channel, info, false); });
    connect(subscription, &realtime::Subscription::recoveryFailed, this,
            [this, channel] { onRecoveryFailed(channel); });
}

void ChatCubit::onRecoveryFailed(const QString &channel) {
    bool ok = false;
    const qint64 conversationId = channel.mid(QStringLiteral("chat:").size()).toLongLong(&ok);
    if (!ok || isClosed()) {
        return;
    }
    // After a server restart every channel reports at once: one pass serves them all.
    if (gapReloads_.isEmpty()) {
        QMetaObject::invokeMethod(this, &ChatCubit::reloadAfterGap, Qt::QueuedConnection);
    }
    gapReloads_.insert(conversationId);
}

void ChatCubit::reloadAfterGap() {
    const QSet<qint64> affected = std::exchange(gapReloads_, {});
    if (affected.isEmpty() || isClosed() || !services_.session.isLoggedIn()) {
        return;
    }
    services_.logger.info(QStringLiteral("Chat: reloading %1 conversation(s) after missed real-time events")
                              .arg(affected.size()));
    for (const qint64 conversationId : affected) {
        if (state().conversations.find(conversationId) != nullptr) {
            Detached::run(updateConversation(conversationId), QStringLiteral("updateConversation"));
        }
    }
    if (const std::optional<qint64> selected = state().selectedId(); selected && affected.contains(*selected)) {
        Detached::run(reloadThread(*selected), QStringLiteral("reloadThread"));
    }
}

// The newest page of the thread, merged into what is shown: new messages join in
// time order, known ones take the server's current form (edits, reactions, receipts).
QCoro::Task<void> ChatCubit::reloadThread(qint64 conversationId) {
    const Liveness live = liveness();
    const quint64 generation = threadGeneration_;
    const std::optional<QList<QJsonObject>> json =
        co_await guardedCall(services_.backend.getChatMessages(conversationId, 0));
    if (!json || !live || threadGeneration_ != generation) {
        co_return;
    }
    QList<GetChatMessagesItem> page;
    try {
        for (const QJsonObject &message : *json) {
            page.append(GetChatMessagesItem::fromJson(message));
        }
    } catch (...) {
        services_.logger.error(QStringLiteral("Chat: reloaded messages do not read: ") +
                               describeError(std::current_exception()));
        co_return;
    }
    emit(state().with([&](ChatState &s) {
        MessageThread thread = s.selectedConversationMessages;
        for (const GetChatMessagesItem &message : std::as_const(page)) {
            thread = thread.containsId(message->id)
                         ? thread.updatedWhereId(message->id, [&](const GetChatMessagesItem &) { return message; })
                         : ChatStateOps::addMessage(thread, message);
        }
        s.selectedConversationMessages = thread;
    }));
}

void ChatCubit::onPresenceEvent(const QString &channel, const realtime::ClientInfo &info, bool isActive) {
    const std::optional<QJsonObject> connInfo = info.connInfoJson();
    if (!connInfo) {
        services_.logger.warning(QStringLiteral("Chat: presence event without readable connInfo on ") + channel);
        return;
    }
    if (isActive) {
        services_.logger.debug(QStringLiteral("Join: ") + QString::fromUtf8(info.connInfo));
    }
    const std::optional<qint64> userId = ChatJson::integerOf(connInfo->value(QStringLiteral("userId")));
    const QJsonValue type = connInfo->value(QStringLiteral("type"));
    const QJsonValue username = connInfo->value(QStringLiteral("username"));
    const QJsonValue reportedChannel = connInfo->value(QStringLiteral("channel"));
    if (!userId || !type.isString() || !username.isString() || !reportedChannel.isString()) {
        services_.logger.warning(QStringLiteral("Chat: presence event with unexpected connInfo on ") + channel);
        return;
    }
    updateActiveParticipantMap(reportedChannel.toString(), isActive, type.toString(), *userId, username.toString());
}

void ChatCubit::updateActiveParticipantMap(const QString &channel, bool isActive, const QString &type, qint64 userId,
                                           const QString &username) {
    emit(state().with([&](ChatState &s) {
        s.activeParticipantMap.insert(presenceKey(userId, type),
                                      UserPresenceInfo{type, username, channel, userId, isActive});
    }));
}

namespace {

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

}  // namespace

QCoro::Task<void> ChatCubit::updatePresenceInfoMap(qint64 conversationId) {
    const Liveness live = liveness();
    const QString channel = getChannel(conversationId);
    const QMap<QString, QJsonObject> entries = co_await services_.backend.getPresenceInfo(channel);
    if (!live) {
        co_return;
    }
    applyPresence(entries, channel);
}

void ChatCubit::applyPresence(const QMap<QString, QJsonObject> &entries, const std::optional<QString> &channel) {
    QList<PresenceEntry> present;
    for (const QJsonObject &entry : entries) {
        present.append(readPresence(entry));
    }
    emit(state().with([&](ChatState &s) {
        for (const PresenceEntry &entry : std::as_const(present)) {
            s.activeParticipantMap.insert(
                presenceKey(entry.userId, entry.type),
                UserPresenceInfo{entry.type, entry.username, channel.value_or(entry.channel), entry.userId, true});
        }
    }));
}

QCoro::Task<void> ChatCubit::updatePresenceInfoMapFromConversationIds(QList<qint64> conversationIds) {
    const Liveness live = liveness();
    QStringList channels;
    for (const qint64 id : conversationIds) {
        channels.append(getChannel(id));
    }
    const QMap<QString, QJsonObject> entries = co_await services_.backend.getPresenceInfoMap(channels);
    if (!live) {
        co_return;
    }
    applyPresence(entries, std::nullopt);  // each entry names its own channel
}

QCoro::Task<void> ChatCubit::updateConversation(qint64 conversationId) {
    const Liveness live = liveness();
    LoggerRepository &logger = services_.logger;
    const quint64 version = touchConversation(conversationId);
    try {
        const QJsonObject json = co_await services_.backend.getChatInfo(conversationId);
        if (!live || conversationVersions_.value(conversationId) != version) {
            co_return;
        }
        GetChatItem fresh = GetChatItem::fromJson(json);
        // Mute and pin are ours until the list is loaded again.
        if (const GetChatItem *known = state().conversations.find(conversationId)) {
            const bool pinned = (*known)->isPinned;
            const bool muted = (*known)->isMuted;
            fresh = fresh.with([&](GetChatItemFields &f) {
                f.isPinned = pinned;
                f.isMuted = muted;
            });
        }
        emit(state().with([&](ChatState &s) {
            s.conversations = s.conversations.inserted(fresh);
            if (s.selectedConversation && (*s.selectedConversation)->id == fresh->id) {
                s.selectedConversation = fresh;
            }
        }));
    } catch (...) {
        logger.error(QStringLiteral("updateConversation(") + QString::number(conversationId) +
                     QStringLiteral(") failed: ") + describeError(std::current_exception()));
    }
}
