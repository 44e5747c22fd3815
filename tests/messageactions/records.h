/*
 * Inline builders that fill the chat model records with fixed defaults, so a test sets only the
 * fields it checks and adjusts the rest with the records' with().
 */
#pragma once

#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"

namespace message_records {

inline constexpr qint64 kMe = 42;

// Defaults to a "text" message with the content "hello there" in conversation 7, sent at a fixed
// UTC time; with no sender given, senderClientId stays empty.
inline GetChatMessagesItem message(MessageId id, const QString &type = QStringLiteral("text"),
                                   std::optional<qint64> sender = std::nullopt) {
    GetChatMessagesItemFields f;
    f.id = std::move(id);
    f.content = QStringLiteral("hello there");
    f.createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    f.conversationId = 7;
    f.senderClientId = sender;
    f.messageType = type;
    return GetChatMessagesItem(std::move(f));
}

inline GetChatMessagesItemMedia attachment(const QString &name, const QString &type = QStringLiteral("document")) {
    GetChatMessagesItemMedia media;
    media.name = name;
    media.type = type;
    // Only the type "image" gets image/png, and the image copy test checks for that type; any
    // other type gets application/pdf.
    media.mimeType = type == u"image" ? QStringLiteral("image/png") : QStringLiteral("application/pdf");
    return media;
}

inline GetChatParticipantInfo participant(qint64 id, const QString &name) {
    GetChatParticipantInfo info;
    info.id = id;
    info.name = name;
    return info;
}

// The group flag decides whether the conversation counts as a group, which the forward dialog
// shows as a "Group · " subtitle prefix.
inline GetChatItem conversation(qint64 id, const QString &name, bool group) {
    GetChatItemFields f;
    f.id = id;
    f.name = name;
    f.isGroup = group;
    f.createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    return GetChatItem(std::move(f));
}

inline GetChatMessagesItemReadDeliveryInfo receipt(bool read, bool delivered) {
    GetChatMessagesItemReadDeliveryInfo info;
    info.isRead = read;
    info.isDelivered = delivered;
    return info;
}

}  // namespace message_records
