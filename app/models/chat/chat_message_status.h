#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One recipient's delivery status of one message, as the real-time channel carries it.
struct ChatMessageStatus {
    qint64 messageId = 0;
    bool isRead = false;
    bool isDelivered = false;
    std::optional<qint64> recipientAgentId;
    std::optional<qint64> recipientClientId;
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> deliveredAt;

    static ChatMessageStatus fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const ChatMessageStatus &) const = default;
};

QList<ChatMessageStatus> readMessageStatuses(const QJsonArray &array);
