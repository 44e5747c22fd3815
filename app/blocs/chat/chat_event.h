#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

#include "models/chat/chat_message_status.h"
#include "models/chat/get_chat_messages_item.h"

// A conversation id as events carry it: an integer, a number with a fraction
// (truncated) or a decimal text. Nothing for anything else.
std::optional<qint64> normalizeConversationId(const QJsonValue &value);

// One publication of a conversation channel: {"event": text, "eventData": object}.
// Members are type-checked where they are read: a member of the wrong type throws
// ChatRecordError, which ends the handling of this publication only.
class ChatEvent {
public:
    // Throws ChatRecordError when the data is not UTF-8 JSON of such an object, or when
    // "mentions", "messagesStatus" or "lastMessage" do not read.
    static ChatEvent decode(const QByteArray &utf8);

    const QString &name() const { return name_; }
    const QJsonObject &data() const { return data_; }
    const QList<GetChatMessagesItemMention> &mentions() const { return mentions_; }
    const QList<ChatMessageStatus> &statuses() const { return statuses_; }
    const std::optional<GetChatMessagesItem> &lastMessage() const { return lastMessage_; }

    bool has(const QString &key) const;  // present and not null
    bool hasConversationId() const { return hasConversationId_; }
    bool equals(const QString &key, const QString &text) const { return data_.value(key) == QJsonValue(text); }
    bool equals(const QString &key, const QJsonValue &value) const { return data_.value(key) == value; }
    std::optional<QString> text(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    // "conversationId", normalised (read once: most handlers ask for it more than once).
    std::optional<qint64> conversationId() const { return conversationId_; }
    // A summary of the payload for logs, which must not carry message text or secrets.
    QString describeMembers() const;

    static inline const QString kConversationId = QStringLiteral("conversationId");

private:
    QString name_;
    QJsonObject data_;
    QList<GetChatMessagesItemMention> mentions_;
    QList<ChatMessageStatus> statuses_;
    std::optional<GetChatMessagesItem> lastMessage_;
    bool hasConversationId_ = false;
    std::optional<qint64> conversationId_;
};
