#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "models/chat/message_id.h"
#include "models/chat/message_parts.h"
#include "models/chat/shared_record.h"

// The fields of one message, in the order the backend's record declares them.
struct GetChatMessagesItemFields {
    MessageId id;  // a number from the server; the temporary text id of a message being sent
    QString content;
    QDateTime createdAt;  // UTC
    std::optional<QDateTime> deliveredAt;
    std::optional<QDateTime> readAt;
    bool isRead = false;
    bool isDelivered = false;
    qint64 conversationId = 0;
    std::optional<QList<GetChatMessagesItemMedia>> media;  // absent, not empty, when the server sent none
    std::optional<qint64> senderClientId;
    std::optional<qint64> senderAgentId;
    std::optional<QString> senderClientName;
    std::optional<QString> senderUserName;
    QString messageType;
    std::optional<qint64> replyToMessageId;
    std::optional<QString> replyToSenderUserName;
    std::optional<QString> replyToSenderClientName;
    std::optional<QString> replyToMessageContent;
    std::optional<QString> replyToMessageType;
    std::optional<qint64> replyToSenderAgentId;
    std::optional<qint64> replyToSenderClientId;
    std::optional<QDateTime> processedAt;
    std::optional<QString> caption;
    QList<GetChatMessagesItemMention> mentions;
    bool isEdited = false;
    std::optional<QDateTime> editedAt;
    QMap<QString, GetChatMessagesItemReadDeliveryInfo> agentsReadDeliveredMap;   // by agent id as text
    QMap<QString, GetChatMessagesItemReadDeliveryInfo> clientsReadDeliveredMap;  // by client id as text
    QMap<QString, MessageReactionData> reactionsMap;                             // by emoji
    bool isForwarded = false;
    std::optional<QString> forwardedFromName;

    bool operator==(const GetChatMessagesItemFields &) const = default;
};

// One message. Copies share the stored fields.
class GetChatMessagesItem : public SharedRecord<GetChatMessagesItem, GetChatMessagesItemFields> {
public:
    using SharedRecord::SharedRecord;

    // Throws ChatRecordError when a required member is missing or a member has the wrong type.
    static GetChatMessagesItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
};
