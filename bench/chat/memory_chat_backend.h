#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

#include "blocs/chat/chat_backend.h"

// The backend facade answering from memory, at once: every task is complete when it
// is returned, so the engine's work is all that is measured.
class MemoryChatBackend : public ChatBackend {
public:
    MemoryChatBackend(QString realtimeUrl, qint64 clientId, qint64 agentId);

    // Conversation ids 1..count; the thread of `threadConversation` holds `threadMessages`.
    void seed(int conversations, qint64 threadConversation, int threadMessages);
    // Adds a newest message to a conversation's thread.
    void addMessage(qint64 conversationId, const QJsonObject &message) { threads_[conversationId].prepend(message); }
    // A conversation record as the service sends it, its last message from the agent.
    static QJsonObject conversationJson(qint64 id, qint64 clientId, qint64 agentId, qint64 lastMessageAtMs);
    static QJsonObject messageJson(qint64 id, qint64 conversationId, qint64 agentId, const QString &content,
                                   qint64 createdAtMs);

    QCoro::Task<QList<QJsonObject>> getChats(int offset) override;
    QCoro::Task<QJsonObject> getChatInfo(qint64 conversationId) override;
    QCoro::Task<QList<QJsonObject>> getChatMessages(qint64 conversationId, int offset) override;
    QCoro::Task<QJsonValue> markMessagesAsRead(qint64 conversationId) override;
    QCoro::Task<QJsonValue> sendChatMessage(std::optional<QString> caption, QString content, qint64 conversationId,
                                            QList<MultipartFile> files, std::optional<qint64> replyToMessageId,
                                            QString tempId) override;
    QCoro::Task<QJsonValue> editChatMessage(std::optional<QString> caption, QString content, qint64 messageId) override;
    QCoro::Task<std::optional<QJsonObject>> deleteChatMessage(qint64 messageId) override;
    QCoro::Task<std::optional<QJsonObject>> reactOnClientChatMessage(qint64 messageId, QString emoji) override;
    QCoro::Task<QJsonArray> forwardChatMessage(qint64 messageId, QList<qint64> targetConversationIds) override;
    QCoro::Task<QList<QJsonObject>> searchConversationMessages(qint64 conversationId, QString searchText) override;
    QCoro::Task<QJsonValue> notifyClientTyping(qint64 conversationId, bool isTyping) override;
    QCoro::Task<std::optional<QJsonObject>> muteConversation(qint64 conversationId) override;
    QCoro::Task<std::optional<QJsonObject>> pinConversation(qint64 conversationId) override;
    QCoro::Task<std::optional<QString>> getChatServiceHost() override;
    QCoro::Task<QString> getChatConnectToken() override;
    QCoro::Task<QString> getChatSubscriptionToken(QString channel) override;
    QCoro::Task<QMap<QString, QString>> getChatSubscriptionTokenMap(QStringList channels) override;
    QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfo(QString channel) override;
    QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfoMap(QStringList channels) override;

private:
    QString realtimeUrl_;
    qint64 clientId_;
    qint64 agentId_;
    QList<QJsonObject> conversations_;  // by position, newest activity first
    QHash<qint64, QJsonObject> conversationById_;
    QHash<qint64, QList<QJsonObject>> threads_;  // newest first, as pages are served
};
