#include "models/chat/get_chat_messages_item.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

using namespace ChatJson;

namespace {

constexpr const char *kRecord = "GetChatMessagesItem";

template <typename T>
QMap<QString, T> readTextKeyedMap(const QJsonObject &json, const QString &key) {
    QMap<QString, T> map;
    const QJsonObject object = optionalObject(json, key, kRecord).value_or(QJsonObject());
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), T::fromJson(objectElement(it.value(), key, kRecord)));
    }
    return map;
}

template <typename T>
QJsonObject writeMap(const QMap<QString, T> &map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        object.insert(it.key(), it.value().toJson());
    }
    return object;
}

}  // namespace

GetChatMessagesItem GetChatMessagesItem::fromJson(const QJsonObject &json) {
    GetChatMessagesItemFields f;
    f.id = MessageId(json.value(QStringLiteral("id")));
    f.content = requireText(json, QStringLiteral("content"), kRecord);
    f.createdAt = requireDate(json, QStringLiteral("createdAt"), kRecord);
    f.deliveredAt = optionalDate(json, QStringLiteral("deliveredAt"), kRecord);
    f.readAt = optionalDate(json, QStringLiteral("readAt"), kRecord);
    f.isRead = optionalBool(json, QStringLiteral("isRead"), false, kRecord);
    f.isDelivered = optionalBool(json, QStringLiteral("isDelivered"), false, kRecord);
    f.conversationId = requireInteger(json, QStringLiteral("conversationId"), kRecord);
    if (const std::optional<QJsonArray> media = optionalArray(json, QStringLiteral("media"), kRecord)) {
        QList<GetChatMessagesItemMedia> list;
        list.reserve(media->size());
        for (const QJsonValue &element : *media) {
            list.append(GetChatMessagesItemMedia::fromJson(objectElement(element, QStringLiteral("media"), kRecord)));
        }
        f.media = std::move(list);
    }
    f.senderClientId = optionalInteger(json, QStringLiteral("senderClientId"), kRecord);
    f.senderAgentId = optionalInteger(json, QStringLiteral("senderAgentId"), kRecord);
    f.senderClientName = optionalText(json, QStringLiteral("senderClientName"), kRecord);
    f.senderUserName = optionalText(json, QStringLiteral("senderUserName"), kRecord);
    f.messageType = requireText(json, QStringLiteral("messageType"), kRecord);
    f.replyToMessageId = optionalInteger(json, QStringLiteral("replyToMessageId"), kRecord);
    f.replyToSenderUserName = optionalText(json, QStringLiteral("replyToSenderUserName"), kRecord);
    f.replyToSenderClientName = optionalText(json, QStringLiteral("replyToSenderClientName"), kRecord);
    f.replyToMessageContent = optionalText(json, QStringLiteral("replyToMessageContent"), kRecord);
    f.replyToMessageType = optionalText(json, QStringLiteral("replyToMessageType"), kRecord);
    f.replyToSenderAgentId = optionalInteger(json, QStringLiteral("replyToSenderAgentId"), kRecord);
    f.replyToSenderClientId = optionalInteger(json, QStringLiteral("replyToSenderClientId"), kRecord);
    f.processedAt = optionalDate(json, QStringLiteral("processedAt"), kRecord);
    f.caption = optionalText(json, QStringLiteral("caption"), kRecord);
    f.mentions = readMentions(optionalArray(json, QStringLiteral("mentions"), kRecord).value_or(QJsonArray()),
                              QStringLiteral("mentions"), kRecord);
    f.isEdited = optionalBool(json, QStringLiteral("isEdited"), false, kRecord);
    f.editedAt = optionalDate(json, QStringLiteral("editedAt"), kRecord);
    f.agentsReadDeliveredMap =
        readTextKeyedMap<GetChatMessagesItemReadDeliveryInfo>(json, QStringLiteral("agentsReadDeliveredMap"));
    f.clientsReadDeliveredMap =
        readTextKeyedMap<GetChatMessagesItemReadDeliveryInfo>(json, QStringLiteral("clientsReadDeliveredMap"));
    f.reactionsMap = readTextKeyedMap<MessageReactionData>(json, QStringLiteral("reactionsMap"));
    f.isForwarded = optionalBool(json, QStringLiteral("isForwarded"), false, kRecord);
    f.forwardedFromName = optionalText(json, QStringLiteral("forwardedFromName"), kRecord);
    return GetChatMessagesItem(std::move(f));
}

QJsonObject GetChatMessagesItem::toJson() const {
    const GetChatMessagesItemFields &f = fields();
    QJsonValue media;
    if (f.media) {
        QJsonArray list;
        for (const GetChatMessagesItemMedia &entry : *f.media) {
            list.append(entry.toJson());
        }
        media = list;
    }
    QJsonArray mentions;
    for (const GetChatMessagesItemMention &mention : f.mentions) {
        mentions.append(mention.toJson());
    }
    return {{QStringLiteral("id"), f.id.toJson()},
            {QStringLiteral("content"), f.content},
            {QStringLiteral("createdAt"), UtcDateTimeConverter::toJson(f.createdAt)},
            {QStringLiteral("deliveredAt"), dateOrNull(f.deliveredAt)},
            {QStringLiteral("readAt"), dateOrNull(f.readAt)},
            {QStringLiteral("isRead"), f.isRead},
            {QStringLiteral("isDelivered"), f.isDelivered},
            {QStringLiteral("conversationId"), f.conversationId},
            {QStringLiteral("media"), media},
            {QStringLiteral("senderClientId"), integerOrNull(f.senderClientId)},
            {QStringLiteral("senderAgentId"), integerOrNull(f.senderAgentId)},
            {QStringLiteral("senderClientName"), textOrNull(f.senderClientName)},
            {QStringLiteral("senderUserName"), textOrNull(f.senderUserName)},
            {QStringLiteral("messageType"), f.messageType},
            {QStringLiteral("replyToMessageId"), integerOrNull(f.replyToMessageId)},
            {QStringLiteral("replyToSenderUserName"), textOrNull(f.replyToSenderUserName)},
            {QStringLiteral("replyToSenderClientName"), textOrNull(f.replyToSenderClientName)},
            {QStringLiteral("replyToMessageContent"), textOrNull(f.replyToMessageContent)},
            {QStringLiteral("replyToMessageType"), textOrNull(f.replyToMessageType)},
            {QStringLiteral("replyToSenderAgentId"), integerOrNull(f.replyToSenderAgentId)},
            {QStringLiteral("replyToSenderClientId"), integerOrNull(f.replyToSenderClientId)},
            {QStringLiteral("processedAt"), dateOrNull(f.processedAt)},
            {QStringLiteral("caption"), textOrNull(f.caption)},
            {QStringLiteral("mentions"), mentions},
            {QStringLiteral("isEdited"), f.isEdited},
            {QStringLiteral("editedAt"), dateOrNull(f.editedAt)},
            {QStringLiteral("agentsReadDeliveredMap"), writeMap(f.agentsReadDeliveredMap)},
            {QStringLiteral("clientsReadDeliveredMap"), writeMap(f.clientsReadDeliveredMap)},
            {QStringLiteral("reactionsMap"), writeMap(f.reactionsMap)},
            {QStringLiteral("isForwarded"), f.isForwarded},
            {QStringLiteral("forwardedFromName"), textOrNull(f.forwardedFromName)}};
}

QString GetChatMessagesItem::toString() const {
    const GetChatMessagesItemFields &f = fields();
    return TextForm::Builder(kRecord)
        .add("id", f.id.toJson())
        .add("content", f.content)
        .add("createdAt", f.createdAt)
        .add("deliveredAt", f.deliveredAt)
        .add("readAt", f.readAt)
        .add("isRead", f.isRead)
        .add("isDelivered", f.isDelivered)
        .add("conversationId", f.conversationId)
        .add("media", f.media)
        .add("senderClientId", f.senderClientId)
        .add("senderAgentId", f.senderAgentId)
        .add("senderClientName", f.senderClientName)
        .add("senderUserName", f.senderUserName)
        .add("messageType", f.messageType)
        .add("replyToMessageId", f.replyToMessageId)
        .add("replyToSenderUserName", f.replyToSenderUserName)
        .add("replyToSenderClientName", f.replyToSenderClientName)
        .add("replyToMessageContent", f.replyToMessageContent)
        .add("replyToMessageType", f.replyToMessageType)
        .add("replyToSenderAgentId", f.replyToSenderAgentId)
        .add("replyToSenderClientId", f.replyToSenderClientId)
        .add("processedAt", f.processedAt)
        .add("caption", f.caption)
        .add("mentions", f.mentions)
        .add("isEdited", f.isEdited)
        .add("editedAt", f.editedAt)
        .add("agentsReadDeliveredMap", f.agentsReadDeliveredMap)
        .add("clientsReadDeliveredMap", f.clientsReadDeliveredMap)
        .add("reactionsMap", f.reactionsMap)
        .add("isForwarded", f.isForwarded)
        .add("forwardedFromName", f.forwardedFromName)
        .str();
}
