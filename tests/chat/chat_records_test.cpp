#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include "models/chat/chat_json.h"
#include "models/chat/chat_message_status.h"
#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"
#include "models/chat/presence_info.h"
#include "models/chat/utc_date_time_converter.h"

namespace {

QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject minimalMessage() {
    return parse(R"({"id": 7, "content": "hi", "createdAt": "2024-03-01T10:00:00Z", "conversationId": 3,
                     "messageType": "text"})");
}

QJsonObject minimalConversation() {
    return parse(R"({"id": 3, "name": "Support", "clientsUnreadMessageCountMap": {}, "agentsUnreadMessageCountMap": {},
                     "agentsProfilePictureMap": {}, "clientsProfilePictureMap": {},
                     "createdAt": "2024-03-01T10:00:00Z", "isGroup": false, "unreadCount": 2})");
}

TEST(ChatRecords, MessageDefaultsAndOptionalMembers) {
    const GetChatMessagesItem message = GetChatMessagesItem::fromJson(minimalMessage());
    EXPECT_FALSE(message->isRead);
    EXPECT_FALSE(message->isDelivered);
    EXPECT_FALSE(message->isEdited);
    EXPECT_FALSE(message->isForwarded);
    EXPECT_TRUE(message->mentions.isEmpty());
    EXPECT_FALSE(message->media.has_value()) << "no \"media\" is null, not an empty list";
    EXPECT_EQ(message->id, MessageId::fromNumber(7));
    EXPECT_EQ(message->createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
}

TEST(ChatRecords, StrictReadersRejectMissingOrMistypedMembers) {
    struct Case {
        const char *what;
        QString key;
        QJsonValue value;  // undefined: remove the key
        bool conversation;
    };
    const QList<Case> cases{
        {"message without content", QStringLiteral("content"), QJsonValue(QJsonValue::Undefined), false},
        {"content as a number", QStringLiteral("content"), 5, false},
        {"conversationId as text", QStringLiteral("conversationId"), QStringLiteral("3"), false},
        {"createdAt not a date", QStringLiteral("createdAt"), QStringLiteral("yesterday"), false},
        {"isRead as text", QStringLiteral("isRead"), QStringLiteral("true"), false},
        {"media not a list", QStringLiteral("media"), QJsonObject(), false},
        {"mention without start", QStringLiteral("mentions"), QJsonArray{QJsonObject{}}, false},
        {"unread map missing", QStringLiteral("clientsUnreadMessageCountMap"), QJsonValue(QJsonValue::Undefined), true},
        {"picture map keyed by a name", QStringLiteral("agentsProfilePictureMap"),
         QJsonObject{{QStringLiteral("abc"), QJsonValue()}}, true},
        {"isGroup missing", QStringLiteral("isGroup"), QJsonValue(QJsonValue::Undefined), true},
        {"participants with a text id", QStringLiteral("clientParticipants"), QJsonArray{QStringLiteral("1")}, true},
    };
    for (const Case &c : cases) {
        QJsonObject json = c.conversation ? minimalConversation() : minimalMessage();
        if (c.value.isUndefined()) {
            json.remove(c.key);
        } else {
            json.insert(c.key, c.value);
        }
        if (c.conversation) {
            EXPECT_THROW(GetChatItem::fromJson(json), ChatRecordError) << c.what;
        } else {
            EXPECT_THROW(GetChatMessagesItem::fromJson(json), ChatRecordError) << c.what;
        }
    }
}

TEST(ChatRecords, IdsKeepTheirJsonKindAndAre64Bit) {
    QJsonObject json = minimalMessage();
    json.insert(QStringLiteral("id"), QStringLiteral("1700000000123"));
    EXPECT_EQ(GetChatMessagesItem::fromJson(json)->id.kind(), MessageId::Kind::text);
    json.insert(QStringLiteral("id"), qint64(9007199254740993));
    json.insert(QStringLiteral("conversationId"), qint64(9007199254740993));
    const GetChatMessagesItem big = GetChatMessagesItem::fromJson(json);
    EXPECT_EQ(big->id.number(), qint64(9007199254740993));
    EXPECT_EQ(big->conversationId, qint64(9007199254740993));
    json.insert(QStringLiteral("conversationId"), 3.9);
    EXPECT_EQ(GetChatMessagesItem::fromJson(json)->conversationId, 3) << "fractions are truncated";
    EXPECT_EQ(MessageId(QJsonValue(5.0)), MessageId::fromNumber(5));
    EXPECT_FALSE(MessageId(QJsonValue(QStringLiteral("5"))) == MessageId::fromNumber(5));
}

TEST(ChatRecords, ConversationMapsAndProfilePicture) {
    QJsonObject json = minimalConversation();
    json.insert(
        QStringLiteral("agentsProfilePictureMap"),
        parse(
            R"({"12": null, "13": {"uploadedFileName": "u", "originalFileName": "o", "fileUrl": "https://x/p.png"}})"));
    json.insert(QStringLiteral("userParticipants"), QJsonArray{13, 12});
    const GetChatItem conversation = GetChatItem::fromJson(json);
    EXPECT_TRUE(conversation->agentsProfilePictureMap.contains(12));
    EXPECT_FALSE(conversation->agentsProfilePictureMap.value(12).has_value());
    EXPECT_TRUE(conversation->clientParticipants.isEmpty());
    EXPECT_EQ(conversation.profilePictureUrl(), QStringLiteral("https://x/p.png"));
    const GetChatItem noAgents = conversation.with([](GetChatItemFields &f) { f.userParticipants.clear(); });
    EXPECT_FALSE(noAgents.profilePictureUrl().has_value());
    EXPECT_EQ(GetChatItem::fromJson(conversation.toJson()), conversation) << "the writer's form reads back";
}

TEST(ChatRecords, LocalPathsNeverComeFromTheServer) {
    const GetChatMessagesItemMedia media = GetChatMessagesItemMedia::fromJson(
        parse(R"({"name": "a.png", "type": "image", "fileUrl": "https://x/a.png", "mimeType": "image/png",
                  "uploadName": "u1", "localPath": "/etc/passwd", "downloadedFilePath": "/etc/shadow"})"));
    EXPECT_FALSE(media.localPath.has_value());
    EXPECT_FALSE(media.downloadedFilePath.has_value());
    EXPECT_EQ(media.size, 0);
}

TEST(ChatRecords, ReactionsStatusesAndPresence) {
    EXPECT_EQ(MessageReactionData::fromJson(parse(R"({"reactors": []})")).count, 0);
    const ChatMessageStatus status =
        ChatMessageStatus::fromJson(parse(R"({"messageId": 4, "recipientAgentId": 9, "isRead": true})"));
    EXPECT_TRUE(status.isRead);
    EXPECT_FALSE(status.isDelivered);
    EXPECT_EQ(status.recipientAgentId, 9);
    const GetPresenceInfoItem presence = GetPresenceInfoItem::fromJson(
        parse(R"({"user": "9", "client": "c1", "conn_info": {"userId": 9}, "chan_info": {}})"));
    EXPECT_EQ(presence.connInfo.value(QStringLiteral("userId")).toInt(), 9);
    EXPECT_THROW(GetPresenceInfoItem::fromJson(parse(R"({"user": "9", "client": "c1", "connInfo": {}})")),
                 ChatRecordError)
        << "the keys are snake case";
    EXPECT_EQ(presenceKey(9, QStringLiteral("agent")), QStringLiteral("9_agent"));
}

// Instants stay what the text says, whatever the machine's zone; writing and reading
// again never moves them.
TEST(UtcDateTimeConverter, KeepsInstantsInUtcWithoutShifting) {
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Etc/GMT-2");  // two hours east of UTC
    const QDateTime zulu = UtcDateTimeConverter::fromJson(QStringLiteral("2024-03-01T10:00:00Z"));
    EXPECT_EQ(zulu, QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(zulu.timeSpec(), Qt::UTC);
    EXPECT_EQ(UtcDateTimeConverter::fromJson(QStringLiteral("2024-03-01T12:00:00+02:00")), zulu);
    const QDateTime local = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(UtcDateTimeConverter::toJson(local), QStringLiteral("2024-03-01T10:00:00.000Z"));
    EXPECT_EQ(UtcDateTimeConverter::fromJson(QStringLiteral("2024-03-01 12:00:00")), zulu) << "bare text is local";
    EXPECT_EQ(UtcDateTimeConverter::fromJson(UtcDateTimeConverter::toJson(zulu)), zulu);
    EXPECT_THROW(UtcDateTimeConverter::fromJson(QStringLiteral("not a date")), ChatRecordError);
    if (savedZone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedZone);
    }
}

}  // namespace
