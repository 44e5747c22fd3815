#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/chat/get_chat_messages_item.h"
#include "models/chat/profile_picture_payload.h"
#include "models/chat/shared_record.h"

struct GetChatItemUnreadMapItem {
    QString name;
    qint64 unreadCount = 0;

    static GetChatItemUnreadMapItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetChatItemUnreadMapItem &) const = default;
};

struct GetChatParticipantInfo {
    qint64 id = 0;
    QString name;
    std::optional<ProfilePicturePayload> profilePicture;

    static GetChatParticipantInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetChatParticipantInfo &) const = default;
};

struct GetChatItemFields {
    qint64 id = 0;
    QString name;
    std::optional<ProfilePicturePayload> profilePicture;
    QMap<qint64, GetChatItemUnreadMapItem> clientsUnreadMessageCountMap;
    QMap<qint64, GetChatItemUnreadMapItem> agentsUnreadMessageCountMap;
    QMap<qint64, std::optional<ProfilePicturePayload>> agentsProfilePictureMap;
    QMap<qint64, std::optional<ProfilePicturePayload>> clientsProfilePictureMap;
    QDateTime createdAt;  // as the text gave it: its own zone, or local time without one
    bool isGroup = false;
    qint64 unreadCount = 0;  // the signed-in client's unread messages
    std::optional<GetChatMessagesItem> lastMessage;
    QStringList clientPushTokens;  // carried, unused; the backend sends them as "clientFcmTokens"
    QList<qint64> clientParticipants;
    QList<qint64> userParticipants;  // agent ids
    QList<GetChatParticipantInfo> clientParticipantsInfo;
    QList<GetChatParticipantInfo> userParticipantsInfo;
    bool isPinned = false;
    bool isMuted = false;

    bool operator==(const GetChatItemFields &) const = default;
};

// One conversation. Copies share the stored fields.
class GetChatItem : public SharedRecord<GetChatItem, GetChatItemFields> {
public:
    using SharedRecord::SharedRecord;

    // Throws ChatRecordError when a required member is missing or a member has the wrong type.
    static GetChatItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;

    // The group's picture, or for a one-to-one conversation the first agent's.
    std::optional<QString> profilePictureUrl() const;
};
