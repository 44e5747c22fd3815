#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/api/api_request.h"

class AuthRepository;

// The backend calls of the chat engine, as the backend facade offers them. The engine
// talks to this interface so that a benchmark can answer from memory; in the program
// it is the facade itself (AuthRepositoryChatBackend).
class ChatBackend {
public:
    virtual ~ChatBackend() = default;

    virtual QCoro::Task<QList<QJsonObject>> getChats(int offset) = 0;
    virtual QCoro::Task<QJsonObject> getChatInfo(qint64 conversationId) = 0;
    virtual QCoro::Task<QList<QJsonObject>> getChatMessages(qint64 conversationId, int offset) = 0;
    virtual QCoro::Task<QJsonValue> markMessagesAsRead(qint64 conversationId) = 0;
    virtual QCoro::Task<QJsonValue> sendChatMessage(std::optional<QString> caption, QString content,
                                                    qint64 conversationId, QList<MultipartFile> files,
                                                    std::optional<qint64> replyToMessageId, QString tempId) = 0;
    virtual QCoro::Task<QJsonValue> editChatMessage(std::optional<QString> caption, QString content,
                                                    qint64 messageId) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> deleteChatMessage(qint64 messageId) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> reactOnClientChatMessage(qint64 messageId, QString emoji) = 0;
    virtual QCoro::Task<QJsonArray> forwardChatMessage(qint64 messageId, QList<qint64> targetConversationIds) = 0;
    virtual QCoro::Task<QList<QJsonObject>> searchConversationMessages(qint64 conversationId, QString searchText) = 0;
    virtual QCoro::Task<QJsonValue> notifyClientTyping(qint64 conversationId, bool isTyping) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> muteConversation(qint64 conversationId) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> pinConversation(qint64 conversationId) = 0;

    virtual QCoro::Task<std::optional<QString>> getChatServiceHost() = 0;
    virtual QCoro::Task<QString> getChatConnectToken() = 0;
    virtual QCoro::Task<QString> getChatSubscriptionToken(QString channel) = 0;
    virtual QCoro::Task<QMap<QString, QString>> getChatSubscriptionTokenMap(QStringList channels) = 0;
    virtual QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfo(QString channel) = 0;
    virtual QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfoMap(QStringList channels) = 0;
};

// The backend facade as the chat engine's backend.
class AuthRepositoryChatBackend : public ChatBackend {
public:
    explicit AuthRepositoryChatBackend(AuthRepository &repository) : repository_(repository) {}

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
    AuthRepository &repository_;
};
