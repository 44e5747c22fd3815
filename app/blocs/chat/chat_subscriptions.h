#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "blocs/chat/chat_context.h"
#include "completion/completion.h"
#include "core/time_cap.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

// "chat:<id>", the channel of a conversation.
QString chatChannel(qint64 conversationId);
// The conversation a channel name stands for, when it names one.
std::optional<qint64> chatChannelConversationId(const QString &channel);

// The real-time connection, a channel per conversation, and who is present on them.
// What arrives on a channel is handed on: publications as they come, and the
// conversations whose channels came back without what they missed, once per
// event-loop turn.
class ChatSubscriptions {
public:
    struct Handlers {
        std::function<void(const QString &channel, const realtime::Publication &publication)> publication;
        std::function<void(const QSet<qint64> &conversationIds)> gap;
    };

    ChatSubscriptions(ChatContext &context, Handlers handlers);
    ~ChatSubscriptions();
    ChatSubscriptions(const ChatSubscriptions &) = delete;
    ChatSubscriptions &operator=(const ChatSubscriptions &) = delete;

    realtime::Client *client() const { return client_; }
    bool hasSubscription(const QString &channel) const { return subscriptions_.contains(channel); }
    bool isWired(const QString &channel) const { return wiredChannels_.contains(channel); }

    // Connects once; concurrent callers share the connect in flight.
    QCoro::Task<void> connectClient();
    QCoro::Task<void> activateConversation(qint64 conversationId, bool manageSubscription);
    // The conversations' presence, their channel subscriptions and the connection, started
    // together and awaited together; the first failure is rethrown once all have ended.
    QCoro::Task<void> activateChannels(QList<qint64> conversationIds);
    QCoro::Task<void> addSubscription(QString channel);
    QCoro::Task<void> addSubscriptionForChats(QList<qint64> conversationIds);
    void handleSubscription(const QString &channel);

    QCoro::Task<void> updatePresenceInfoMap(qint64 conversationId);
    QCoro::Task<void> updatePresenceInfoMapFromConversationIds(QList<qint64> conversationIds);
    void updateActiveParticipantMap(const QString &channel, bool isActive, const QString &type, qint64 userId,
                                    const QString &username);

    // Signed out: the connection and its channels go; a connect in flight settles.
    void reset();

private:
    QCoro::Task<void> runConnect(ChatLiveness live);
    void createSubscription(const QString &channel, const QString &token);
    void onPresenceEvent(const QString &channel, const realtime::ClientInfo &info, bool isActive);
    void onRecoveryFailed(const QString &channel);
    void reportGaps();
    // Marks the presence entries' users present; on `channel`, or each on its own.
    void applyPresence(const QMap<QString, QJsonObject> &entries, const std::optional<QString> &channel);

    ChatContext &context_;
    Handlers handlers_;
    QPointer<realtime::Client> client_;
    std::optional<Completion<void>> connectFlight_;           // the one connect in flight; completes when done
    QHash<QString, realtime::Subscription *> subscriptions_;  // owned by the client
    QSet<QString> wiredChannels_;
    QSet<qint64> gapReloads_;  // conversations waiting for their reload after a real-time gap
};
