#include "models/chat/chat_message_status.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

using namespace ChatJson;

namespace {
constexpr const char *kRecord = "ChatMessageStatus";
}

ChatMessageStatus ChatMessageStatus::fromJson(const QJsonObject &json) {
    ChatMessageStatus status;
    status.messageId = requireInteger(json, QStringLiteral("messageId"), kRecord);
    status.isRead = optionalBool(json, QStringLiteral("isRead"), false, kRecord);
    status.isDelivered = optionalBool(json, QStringLiteral("isDelivered"), false, kRecord);
    status.recipientAgentId = optionalInteger(json, QStringLiteral("recipientAgentId"), kRecord);
    status.recipientClientId = optionalInteger(json, QStringLiteral("recipientClientId"), kRecord);
    status.readAt = optionalDate(json, QStringLiteral("readAt"), kRecord);
    status.deliveredAt = optionalDate(json, QStringLiteral("deliveredAt"), kRecord);
    return status;
}

QJsonObject ChatMessageStatus::toJson() const {
    return {{QStringLiteral("messageId"), messageId},
            {QStringLiteral("isRead"), isRead},
            {QStringLiteral("isDelivered"), isDelivered},
            {QStringLiteral("recipientAgentId"), integerOrNull(recipientAgentId)},
            {QStringLiteral("recipientClientId"), integerOrNull(recipientClientId)},
            {QStringLiteral("readAt"), dateOrNull(readAt)},
            {QStringLiteral("deliveredAt"), dateOrNull(deliveredAt)}};
}

QString ChatMessageStatus::toString() const {
    return TextForm::Builder(kRecord)
        .add("messageId", messageId)
        .add("isRead", isRead)
        .add("isDelivered", isDelivered)
        .add("recipientAgentId", recipientAgentId)
        .add("recipientClientId", recipientClientId)
        .add("readAt", readAt)
        .add("deliveredAt", deliveredAt)
        .str();
}

QList<ChatMessageStatus> readMessageStatuses(const QJsonArray &array) {
    QList<ChatMessageStatus> statuses;
    statuses.reserve(array.size());
    for (const QJsonValue &element : array) {
        statuses.append(ChatMessageStatus::fromJson(objectElement(element, QStringLiteral("messagesStatus"), kRecord)));
    }
    return statuses;
}
