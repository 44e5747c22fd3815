#include "models/chat/get_chat_messages_item.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

using namespace ChatJson;

namespace {

constexpr const char *kRecord = "GetChatMessagesItem";

constexpr std::array<std::string_view, 31> kMemberNames{"id",
                                                        "content",
                                                        "createdAt",
                                                        "deliveredAt",
                                                        "readAt",
                                                        "isRead",
                                                        "isDelivered",
                                                        "conversationId",
                                                        "media",
                                                        "senderClientId",
                                                        "senderAgentId",
                                                        "senderClientName",
                                                        "senderUserName",
                                                        "messageType",
                                                        "replyToMessageId",
                                                        "replyToSenderUserName",
                                                        "replyToSenderClientName",
                                                        "replyToMessageContent",
                                                        "replyToMessageType",
                                                        "replyToSenderAgentId",
                                                        "replyToSenderClientId",
                                                        "processedAt",
                                                        "caption",
                                                        "mentions",
                                                        "isEdited",
                                                        "editedAt",
                                                        "agentsReadDeliveredMap",
                                                        "clientsReadDeliveredMap",
                                                        "reactionsMap",
                                                        "isForwarded",
                                                        "forwardedFromName"};

consteval qsizetype member(std::string_view name) {
    return memberIndex(kMemberNames, name);
}

const MemberTable &memberTable() {
    static const MemberTable table(kMemberNames);
    return table;
}

template <typename T>
QMap<QString, T> readTextKeyedMap(const Members &members, qsizetype index) {
    QMap<QString, T> map;
    const std::optional<QJsonObject> object = optionalObject(members, index, kRecord);
    if (!object) {
        return map;
    }
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        map.insert(it.key(), T::fromJson(objectElement(it.value(), members.key(index), kRecord)));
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
    const Members m(json, memberTable());
    GetChatMessagesItemFields f;
    f.id = MessageId(m.value(member("id")));
    f.content = requireText(m, member("content"), kRecord);
    f.createdAt = requireDate(m, member("createdAt"), kRecord);
    f.deliveredAt = optionalDate(m, member("deliveredAt"), kRecord);
    f.readAt = optionalDate(m, member("readAt"), kRecord);
    f.isRead = optionalBool(m, member("isRead"), false, kRecord);
    f.isDelivered = optionalBool(m, member("isDelivered"), false, kRecord);
    f.conversationId = requireInteger(m, member("conversationId"), kRecord);
    if (const std::optional<QJsonArray> media = optionalArray(m, member("media"), kRecord)) {
        QList<GetChatMessagesItemMedia> list;
        list.reserve(media->size());
        for (const QJsonValue &element : *media) {
            list.append(GetChatMessagesItemMedia::fromJson(objectElement(element, m.key(member("media")), kRecord)));
        }
        f.media = std::move(list);
    }
    f.senderClientId = optionalInteger(m, member("senderClientId"), kRecord);
    f.senderAgentId = optionalInteger(m, member("senderAgentId"), kRecord);
    f.senderClientName = optionalText(m, member("senderClientName"), kRecord);
    f.senderUserName = optionalText(m, member("senderUserName"), kRecord);
    f.messageType = requireText(m, member("messageType"), kRecord);
    f.replyToMessageId = optionalInteger(m, member("replyToMessageId"), kRecord);
    f.replyToSenderUserName = optionalText(m, member("replyToSenderUserName"), kRecord);
    f.replyToSenderClientName = optionalText(m, member("replyToSenderClientName"), kRecord);
    f.replyToMessageContent = optionalText(m, member("replyToMessageContent"), kRecord);
    f.replyToMessageType = optionalText(m, member("replyToMessageType"), kRecord);
    f.replyToSenderAgentId = optionalInteger(m, member("replyToSenderAgentId"), kRecord);
    f.replyToSenderClientId = optionalInteger(m, member("replyToSenderClientId"), kRecord);
    f.processedAt = optionalDate(m, member("processedAt"), kRecord);
    f.caption = optionalText(m, member("caption"), kRecord);
    if (const std::optional<QJsonArray> mentions = optionalArray(m, member("mentions"), kRecord)) {
        f.mentions = readMentions(*mentions, m.key(member("mentions")), kRecord);
    }
    f.isEdited = optionalBool(m, member("isEdited"), false, kRecord);
    f.editedAt = optionalDate(m, member("editedAt"), kRecord);
    f.agentsReadDeliveredMap =
        readTextKeyedMap<GetChatMessagesItemReadDeliveryInfo>(m, member("agentsReadDeliveredMap"));
    f.clientsReadDeliveredMap =
        readTextKeyedMap<GetChatMessagesItemReadDeliveryInfo>(m, member("clientsReadDeliveredMap"));
    f.reactionsMap = readTextKeyedMap<MessageReactionData>(m, member("reactionsMap"));
    f.isForwarded = optionalBool(m, member("isForwarded"), false, kRecord);
    f.forwardedFromName = optionalText(m, member("forwardedFromName"), kRecord);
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
