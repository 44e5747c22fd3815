#include "blocs/chat/chat_backend.h"

#include "data/api/auth_repository.h"

// Each call hands the facade's own task on.

QCoro::Task<QList<QJsonObject>> AuthRepositoryChatBackend::getChats(int offset) {
    return repository_.getChats(offset);
}

QCoro::Task<QJsonObject> AuthRepositoryChatBackend::getChatInfo(qint64 conversationId) {
    return repository_.getChatInfo(conversationId);
}

QCoro::Task<QList<QJsonObject>> AuthRepositoryChatBackend::getChatMessages(qint64 conversationId, int offset) {
    return repository_.getChatMessages(conversationId, offset);
}

QCoro::Task<QJsonValue> AuthRepositoryChatBackend::markMessagesAsRead(qint64 conversationId) {
    return repository_.markMessagesAsRead(conversationId);
}

QCoro::Task<QJsonValue> AuthRepositoryChatBackend::sendChatMessage(std::optional<QString> caption, QString content,
                                                                   qint64 conversationId, QList<MultipartFile> files,
                                                                   std::optional<qint64> replyToMessageId,
                                                                   QString tempId) {
    return repository_.sendChatMessage(std::move(caption), std::move(content), conversationId, std::move(files),
                                       replyToMessageId, std::move(tempId));
}

QCoro::Task<QJsonValue> AuthRepositoryChatBackend::editChatMessage(std::optional<QString> caption, QString content,
                                                                   qint64 messageId) {
    return repository_.editChatMessage(std::move(caption), std::move(content), messageId);
}

QCoro::Task<std::optional<QJsonObject>> AuthRepositoryChatBackend::deleteChatMessage(qint64 messageId) {
    return repository_.deleteChatMessage(messageId);
}

QCoro::Task<std::optional<QJsonObject>> AuthRepositoryChatBackend::reactOnClientChatMessage(qint64 messageId,
                                                                                            QString emoji) {
    return repository_.reactOnClientChatMessage(messageId, std::move(emoji));
}

QCoro::Task<QJsonArray> AuthRepositoryChatBackend::forwardChatMessage(qint64 messageId,
                                                                      QList<qint64> targetConversationIds) {
    return repository_.forwardChatMessage(messageId, std::move(targetConversationIds));
}

QCoro::Task<QList<QJsonObject>> AuthRepositoryChatBackend::searchConversationMessages(qint64 conversationId,
                                                                                      QString searchText) {
    return repository_.searchConversationMessages(conversationId, std::move(searchText));
}

QCoro::Task<QJsonValue> AuthRepositoryChatBackend::notifyClientTyping(qint64 conversationId, bool isTyping) {
    return repository_.notifyClientTyping(conversationId, isTyping);
}

QCoro::Task<std::optional<QJsonObject>> AuthRepositoryChatBackend::muteConversation(qint64 conversationId) {
    return repository_.muteConversation(conversationId);
}

QCoro::Task<std::optional<QJsonObject>> AuthRepositoryChatBackend::pinConversation(qint64 conversationId) {
    return repository_.pinConversation(conversationId);
}

QCoro::Task<std::optional<QString>> AuthRepositoryChatBackend::getChatServiceHost() {
    return repository_.getChatServiceHost();
}

QCoro::Task<QString> AuthRepositoryChatBackend::getChatConnectToken() {
    return repository_.getChatConnectToken();
}

QCoro::Task<QString> AuthRepositoryChatBackend::getChatSubscriptionToken(QString channel) {
    return repository_.getChatSubscriptionToken(std::move(channel));
}

QCoro::Task<QMap<QString, QString>> AuthRepositoryChatBackend::getChatSubscriptionTokenMap(QStringList channels) {
    return repository_.getChatSubscriptionTokenMap(std::move(channels));
}

QCoro::Task<QMap<QString, QJsonObject>> AuthRepositoryChatBackend::getPresenceInfo(QString channel) {
    return repository_.getPresenceInfo(std::move(channel));
}

QCoro::Task<QMap<QString, QJsonObject>> AuthRepositoryChatBackend::getPresenceInfoMap(QStringList channels) {
    return repository_.getPresenceInfoMap(std::move(channels));
}
