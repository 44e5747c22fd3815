#include <QJsonDocument>

#include "data/api/api_envelope.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"

// Conversations, messages and real-time service access.

namespace {

constexpr int kChatPageSize = 30;
constexpr int kSearchLimit = 100;

QJsonArray idArray(const QList<qint64> &ids) {
    QJsonArray array;
    for (const qint64 id : ids) {
        array.append(id);
    }
    return array;
}

QString compactJson(const QJsonValue &value) {
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    if (value.isObject()) {
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return value.toVariant().toString();
}

QList<QJsonObject> objectList(const QJsonValue &data, const char *what) {
    return ApiEnvelope::objectList(data, what);
}

std::optional<QJsonObject> objectOrNull(const QJsonValue &data, const char *what) {
    return ApiEnvelope::objectOrNull(data, what);
}

}  // namespace

QCoro::Task<QList<QJsonObject>> AuthRepository::getChats(int offset) {
    return read<QList<QJsonObject>>(
        postForData(QStringLiteral("/getChats"),
                    {{QStringLiteral("limit"), kChatPageSize}, {QStringLiteral("offset"), offset}}),
        [this](const QJsonValue &data) {
            logger_.debug(QStringLiteral("getChats data: ") + compactJson(maskSecrets(data)));
            return objectList(data, "the conversation list");
        });
}

QCoro::Task<QJsonObject> AuthRepository::getChatInfo(qint64 conversationId) {
    return read<QJsonObject>(
        postForData(QStringLiteral("/getChatInfo"), {{QStringLiteral("conversationId"), conversationId}}),
        [](const QJsonValue &data) { return ApiEnvelope::object(data, "the conversation"); });
}

QCoro::Task<QList<QJsonObject>> AuthRepository::getChatMessages(qint64 conversationId, int offset) {
    return read<QList<QJsonObject>>(
        postForData(QStringLiteral("/getChatMessages"), {{QStringLiteral("conversationId"), conversationId},
                                                         {QStringLiteral("limit"), kChatPageSize},
                                                         {QStringLiteral("offset"), offset}}),
        [](const QJsonValue &data) { return objectList(data, "the message page"); });
}

QCoro::Task<QJsonValue> AuthRepository::markMessagesAsRead(qint64 conversationId) {
    return postForData(QStringLiteral("/markMessagesAsRead"), {{QStringLiteral("conversationId"), conversationId}});
}

QCoro::Task<QJsonValue> AuthRepository::sendChatMessage(std::optional<QString> caption, QString content,
                                                        qint64 conversationId, QList<MultipartFile> files,
                                                        std::optional<qint64> replyToMessageId, QString tempId) {
    MultipartForm form;
    form.fields.append({QStringLiteral("conversationId"), QString::number(conversationId)});
    form.fields.append({QStringLiteral("content"), content});
    form.fields.append({QStringLiteral("tempId"), tempId});
    if (replyToMessageId) {
        form.fields.append({QStringLiteral("replyToMessageId"), QString::number(*replyToMessageId)});
    }
    if (caption && !caption->isEmpty()) {
        form.fields.append({QStringLiteral("caption"), *caption});
    }
    for (MultipartFile &file : files) {
        file.field = QStringLiteral("files[]");
        form.files.append(std::move(file));
    }
    return postFormForData(QStringLiteral("/sendChatMessage"), std::move(form));
}

QCoro::Task<QJsonValue> AuthRepository::editChatMessage(std::optional<QString> caption, QString content,
                                                        qint64 messageId) {
    JsonBody body{{QStringLiteral("messageId"), messageId}, {QStringLiteral("content"), content}};
    if (caption) {
        body.add(QStringLiteral("caption"), *caption);
    }
    return postForData(QStringLiteral("/editChatMessage"), std::move(body));
}

QCoro::Task<std::optional<QJsonObject>> AuthRepository::deleteChatMessage(qint64 messageId) {
    MultipartForm form;
    form.fields.append({QStringLiteral("messageId"), QString::number(messageId)});
    return read<std::optional<QJsonObject>>(
        postFormForData(QStringLiteral("/deleteChatMessage"), std::move(form)),
        [](const QJsonValue &data) { return objectOrNull(data, "the deletion reply"); });
}

QCoro::Task<std::optional<QJsonObject>> AuthRepository::reactOnClientChatMessage(qint64 messageId, QString emoji) {
    return read<std::optional<QJsonObject>>(
        postForData(QStringLiteral("/reactOnClientChatMessage"),
                    {{QStringLiteral("messageId"), messageId}, {QStringLiteral("emoji"), emoji}}),
        [](const QJsonValue &data) { return objectOrNull(data, "the reaction reply"); });
}

QCoro::Task<QJsonArray> AuthRepository::forwardChatMessage(qint64 messageId, QList<qint64> targetConversationIds) {
    return read<QJsonArray>(postForData(QStringLiteral("/forwardClientChatMessage"),
                                        {{QStringLiteral("messageId"), messageId},
                                         {QStringLiteral("targetConversationIds"), idArray(targetConversationIds)}}),
                            [](const QJsonValue &data) { return ApiEnvelope::array(data, "the forwarded messages"); });
}

QCoro::Task<QList<QJsonObject>> AuthRepository::searchConversationMessages(qint64 conversationId, QString searchText) {
    return read<QList<QJsonObject>>(postForData(QStringLiteral("/searchClientConversationMessages"),
                                                {{QStringLiteral("conversationId"), conversationId},
                                                 {QStringLiteral("searchText"), searchText},
                                                 {QStringLiteral("limit"), kSearchLimit}}),
                                    [](const QJsonValue &data) { return objectList(data, "the search hits"); });
}

QCoro::Task<QJsonValue> AuthRepository::notifyClientTyping(qint64 conversationId, bool isTyping) {
    return postForData(QStringLiteral("/notifyClientTyping"),
                       {{QStringLiteral("conversationId"), conversationId}, {QStringLiteral("isTyping"), isTyping}});
}

QCoro::Task<std::optional<QJsonObject>> AuthRepository::muteConversation(qint64 conversationId) {
    return read<std::optional<QJsonObject>>(
        postForData(QStringLiteral("/muteClientConversation"), {{QStringLiteral("conversationId"), conversationId}}),
        [](const QJsonValue &data) { return objectOrNull(data, "the mute reply"); });
}

QCoro::Task<std::optional<QJsonObject>> AuthRepository::pinConversation(qint64 conversationId) {
    return read<std::optional<QJsonObject>>(
        postForData(QStringLiteral("/pinClientConversation"), {{QStringLiteral("conversationId"), conversationId}}),
        [](const QJsonValue &data) { return objectOrNull(data, "the pin reply"); });
}

QCoro::Task<std::optional<QString>> AuthRepository::getChatServiceHost() {
    return read<std::optional<QString>>(getForData(QStringLiteral("/getChatServiceHost")), [](const QJsonValue &data) {
        const QJsonObject host = ApiEnvelope::object(data, "the chat service host");
        return ApiEnvelope::textOrNull(host.value(QStringLiteral("webSocketUrl")), "webSocketUrl");
    });
}

QCoro::Task<QString> AuthRepository::getChatConnectToken() {
    return read<QString>(getForData(QStringLiteral("/getChatConnectToken")), [](const QJsonValue &data) {
        const QJsonObject reply = ApiEnvelope::object(data, "the connection token reply");
        return ApiEnvelope::text(reply.value(QStringLiteral("token")), "the connection token");
    });
}

QCoro::Task<QString> AuthRepository::getChatSubscriptionToken(QString channel) {
    return read<QString>(
        postForData(QStringLiteral("/getChatSubscriptionToken"), {{QStringLiteral("channel"), channel}}),
        [](const QJsonValue &data) {
            const QJsonObject reply = ApiEnvelope::object(data, "the subscription token reply");
            return ApiEnvelope::text(reply.value(QStringLiteral("token")), "the subscription token");
        });
}

QCoro::Task<QMap<QString, QString>> AuthRepository::getChatSubscriptionTokenMap(QStringList channels) {
    return read<QMap<QString, QString>>(
        postForData(QStringLiteral("/getChatSubscriptionTokenMap"),
                    {{QStringLiteral("channels"), QJsonArray::fromStringList(channels)}}),
        [](const QJsonValue &data) {
            const QJsonObject reply = ApiEnvelope::object(data, "the subscription token map reply");
            return ApiEnvelope::textMap(reply.value(QStringLiteral("token")), "the subscription token map");
        });
}

QCoro::Task<QMap<QString, QJsonObject>> AuthRepository::getPresenceInfo(QString channel) {
    return read<QMap<QString, QJsonObject>>(
        postForData(QStringLiteral("/getPresenceInfo"), {{QStringLiteral("channel"), channel}}),
        [](const QJsonValue &data) {
            const QJsonObject reply = ApiEnvelope::object(data, "the presence reply");
            return ApiEnvelope::objectMap(reply.value(QStringLiteral("presence")), "the presence map");
        });
}

QCoro::Task<QMap<QString, QJsonObject>> AuthRepository::getPresenceInfoMap(QStringList channels) {
    return read<QMap<QString, QJsonObject>>(
        postForData(QStringLiteral("/getPresenceInfoMap"),
                    {{QStringLiteral("channels"), QJsonArray::fromStringList(channels)}}),
        [](const QJsonValue &data) { return ApiEnvelope::objectMap(data, "the presence map"); });
}
