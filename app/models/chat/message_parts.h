#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The parts of a message record: attachments, mentions, receipts and reactions.

// One attachment. "downloadedFilePath" and "localPath" belong to this machine: the
// reader never takes them from the server.
struct GetChatMessagesItemMedia {
    QString name;
    double size = 0;
    QString type;  // "image", "video", "audio", "document" or "other"
    QString fileUrl;
    std::optional<QString> downloadedFilePath;
    bool isLoadingDownloadedFilePath = false;
    std::optional<QString> url;
    std::optional<QString> localPath;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> thumbnailUploadName;
    std::optional<QString> thumbnailOriginalFileName;
    QString mimeType;
    QString uploadName;

    static GetChatMessagesItemMedia fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetChatMessagesItemMedia &) const = default;
};

struct GetChatMessagesItemMention {
    qint64 start = 0;  // offset in the message content
    qint64 length = 0;
    QList<qint64> agentIds;
    QString userType;
    QList<qint64> clientIds;

    static GetChatMessagesItemMention fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetChatMessagesItemMention &) const = default;
};

// One recipient's receipt of a message.
struct GetChatMessagesItemReadDeliveryInfo {
    bool isRead = false;
    bool isDelivered = false;
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> deliveredAt;

    static GetChatMessagesItemReadDeliveryInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetChatMessagesItemReadDeliveryInfo &) const = default;
};

struct MessageReactor {
    std::optional<qint64> agentId;
    std::optional<qint64> clientId;
    std::optional<QString> name;
    std::optional<QDateTime> createdAt;

    static MessageReactor fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const MessageReactor &) const = default;
};

struct MessageReactionData {
    qint64 count = 0;
    QList<MessageReactor> reactors;

    static MessageReactionData fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const MessageReactionData &) const = default;
};

// Lists of nested records, read strictly.
QList<GetChatMessagesItemMention> readMentions(const QJsonArray &array, const QString &key, const char *record);
