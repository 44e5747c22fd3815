/*
 * Serves a chat service's answers from in-memory JSON records, and every coroutine returns its
 * value at once without awaiting anything. seed builds the conversation records and one long
 * message thread, and the getters return slices of them in pages of thirty. Conversations are kept
 * twice: in a list by position for paging, and in a hash by id for single lookups. Threads are
 * kept newest first, the order getChatMessages pages them in. The remaining calls return empty
 * values or fixed tokens and leave the stored records unchanged.
 */
#include "memory_chat_backend.h"

#include <QDateTime>
#include <QJsonArray>

namespace {
// Page size for both the conversation list and a thread, so offset 30 serves elements 30 to 59.
constexpr int kPage = 30;
// Epoch milliseconds that every seeded timestamp counts back from, so seeded data does not depend
// on the clock.
constexpr qint64 kStartMs = 1700000000000;
}  // namespace

// realtimeUrl is handed back by getChatServiceHost, and clientId and agentId are the participants
// that seed writes into every conversation.
MemoryChatBackend::MemoryChatBackend(QString realtimeUrl, qint64 clientId, qint64 agentId)
    : realtimeUrl_(std::move(realtimeUrl)), clientId_(clientId), agentId_(agentId) {}

QJsonObject MemoryChatBackend::messageJson(qint64 id, qint64 conversationId, qint64 agentId, const QString &content,
                                           qint64 createdAtMs) {
    // createdAt and deliveredAt share one UTC ISO string with milliseconds, so each message is
    // delivered the moment it is made.
    const QString time = QDateTime::fromMSecsSinceEpoch(createdAtMs, Qt::UTC).toString(Qt::ISODateWithMs);
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("content"), content);
    json.insert(QStringLiteral("createdAt"), time);
    json.insert(QStringLiteral("deliveredAt"), time);
    json.insert(QStringLiteral("isRead"), false);
    json.insert(QStringLiteral("isDelivered"), true);
    json.insert(QStringLiteral("conversationId"), conversationId);
    json.insert(QStringLiteral("senderAgentId"), agentId);
    json.insert(QStringLiteral("senderUserName"), QStringLiteral("Agnes Agent"));
    json.insert(QStringLiteral("messageType"), QStringLiteral("text"));
    json.insert(QStringLiteral("mentions"), QJsonArray());
    json.insert(QStringLiteral("agentsReadDeliveredMap"), QJsonObject());
    json.insert(QStringLiteral("clientsReadDeliveredMap"), QJsonObject());
    json.insert(QStringLiteral("reactionsMap"), QJsonObject());
    return json;
}

QJsonObject MemoryChatBackend::conversationJson(qint64 id, qint64 clientId, qint64 agentId, qint64 lastMessageAtMs) {
    // JSON object keys are strings, so the client's entry is keyed by its id as text; its count of
    // 0 stands beside the conversation-level unreadCount of 1 set below.
    QJsonObject unread{{QString::number(clientId), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                                                               {QStringLiteral("unreadCount"), 0}}}};
    QJsonObject conversation;
    conversation.insert(QStringLiteral("id"), id);
    conversation.insert(QStringLiteral("name"), QStringLiteral("Conversation %1").arg(id));
    conversation.insert(QStringLiteral("clientsUnreadMessageCountMap"), unread);
    conversation.insert(QStringLiteral("agentsUnreadMessageCountMap"), QJsonObject());
    // The agent's picture entry is a null JSON value: a participant with no picture.
    conversation.insert(QStringLiteral("agentsProfilePictureMap"),
                        QJsonObject{{QString::number(agentId), QJsonValue()}});
    conversation.insert(QStringLiteral("clientsProfilePictureMap"), QJsonObject());
    conversation.insert(QStringLiteral("createdAt"), QStringLiteral("2023-11-01T00:00:00.000Z"));
    conversation.insert(QStringLiteral("isGroup"), false);
    conversation.insert(QStringLiteral("unreadCount"), 1);
    // The last message id is the conversation id times one million (conversation 3 gives 3000000),
    // apart from thread ids, which run from 1 up.
    conversation.insert(
        QStringLiteral("lastMessage"),
        messageJson(id * 1000000, id, agentId, QStringLiteral("Last words of %1").arg(id), lastMessageAtMs));
    conversation.insert(QStringLiteral("clientParticipants"), QJsonArray{clientId});
    conversation.insert(QStringLiteral("userParticipants"), QJsonArray{agentId});
    conversation.insert(QStringLiteral("userParticipantsInfo"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), agentId},
                                               {QStringLiteral("name"), QStringLiteral("Agnes Agent")}}});
    return conversation;
}

void MemoryChatBackend::seed(int conversations, qint64 threadConversation, int threadMessages) {
    // Conversation n's last message is n seconds before kStartMs, so appending in id order keeps
    // conversations_ newest first: id 1 at kStartMs - 1000, id 2 at kStartMs - 2000.
    for (qint64 id = 1; id <= conversations; ++id) {
        const QJsonObject conversation = conversationJson(id, clientId_, agentId_, kStartMs - id * 1000);
        conversations_.append(conversation);
        conversationById_.insert(id, conversation);
    }
    // operator[] creates the thread if it is absent; an existing thread is appended to, not
    // replaced.
    QList<QJsonObject> &thread = threads_[threadConversation];
    // Counting down builds the thread newest first. With 3 messages, i=2 gives id 3 at kStartMs -
    // 60000, then id 2 at -120000 and id 1 at -180000.
    for (int i = threadMessages - 1; i >= 0; --i) {
        thread.append(messageJson(i + 1, threadConversation, agentId_,
                                  QStringLiteral("Message number %1 of a long thread, with some words in it").arg(i),
                                  kStartMs - qint64(threadMessages - i) * 60000));
    }
}

QCoro::Task<QList<QJsonObject>> MemoryChatBackend::getChats(int offset) {
    // mid returns an empty list once offset passes the end, which ends paging; the last page may
    // hold fewer than 30.
    co_return conversations_.mid(offset, kPage);
}

QCoro::Task<QJsonObject> MemoryChatBackend::getChatInfo(qint64 conversationId) {
    // An unknown id yields an empty QJsonObject, not an error.
    co_return conversationById_.value(conversationId);
}

QCoro::Task<QList<QJsonObject>> MemoryChatBackend::getChatMessages(qint64 conversationId, int offset) {
    // A conversation with no thread gives an empty list, so every page of it is empty.
    co_return threads_.value(conversationId).mid(offset, kPage);
}

// Nothing is marked, and the null value is the whole reply.
QCoro::Task<QJsonValue> MemoryChatBackend::markMessagesAsRead(qint64) {
    co_return QJsonValue();
}

// Sending stores nothing, so the message never appears in any thread.
QCoro::Task<QJsonValue> MemoryChatBackend::sendChatMessage(std::optional<QString>, QString, qint64,
                                                           QList<MultipartFile>, std::optional<qint64>, QString) {
    co_return QJsonValue();
}

QCoro::Task<QJsonValue> MemoryChatBackend::editChatMessage(std::optional<QString>, QString, qint64) {
    co_return QJsonValue();
}

// nullopt is the whole outcome, and nothing is removed from any thread.
QCoro::Task<std::optional<QJsonObject>> MemoryChatBackend::deleteChatMessage(qint64) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> MemoryChatBackend::reactOnClientChatMessage(qint64, QString) {
    co_return std::nullopt;
}

QCoro::Task<QJsonArray> MemoryChatBackend::forwardChatMessage(qint64, QList<qint64>) {
    co_return QJsonArray();
}

// Search finds nothing, whatever the text.
QCoro::Task<QList<QJsonObject>> MemoryChatBackend::searchConversationMessages(qint64, QString) {
    co_return QList<QJsonObject>();
}

QCoro::Task<QJsonValue> MemoryChatBackend::notifyClientTyping(qint64, bool) {
    co_return QJsonValue();
}

QCoro::Task<std::optional<QJsonObject>> MemoryChatBackend::muteConversation(qint64) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> MemoryChatBackend::pinConversation(qint64) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MemoryChatBackend::getChatServiceHost() {
    // Returns the URL given to the constructor, so the realtime connection goes wherever the
    // caller pointed it.
    co_return realtimeUrl_;
}

QCoro::Task<QString> MemoryChatBackend::getChatConnectToken() {
    co_return QStringLiteral("bench-token");
}

QCoro::Task<QString> MemoryChatBackend::getChatSubscriptionToken(QString) {
    co_return QStringLiteral("sub");
}

// Every requested channel gets the same fixed token, and a channel listed twice becomes one key.
QCoro::Task<QMap<QString, QString>> MemoryChatBackend::getChatSubscriptionTokenMap(QStringList channels) {
    QMap<QString, QString> tokens;
    for (const QString &channel : channels) {
        tokens.insert(channel, QStringLiteral("sub"));
    }
    co_return tokens;
}

// Presence is always empty, for one channel or many.
QCoro::Task<QMap<QString, QJsonObject>> MemoryChatBackend::getPresenceInfo(QString) {
    co_return QMap<QString, QJsonObject>();
}

QCoro::Task<QMap<QString, QJsonObject>> MemoryChatBackend::getPresenceInfoMap(QStringList) {
    co_return QMap<QString, QJsonObject>();
}
