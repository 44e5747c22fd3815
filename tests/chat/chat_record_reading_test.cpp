// Record reading takes shortcuts for the common forms (dates with "Z" or an offset,
// decimal id keys, one pass over a record's members). These tests hold the shortcuts to
// what the general readers did: the same texts accepted and rejected, the same instants
// and zones, the same errors.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#include "models/chat/chat_json.h"
#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"
#include "models/chat/utc_date_time_converter.h"

namespace {

// The general reading every date text once had: ISO-8601 after trimming, a blank in
// place of the "T" allowed.
std::optional<QDateTime> generalIso(const QString &text) {
    // Only a blank at index 10, just after a full "YYYY-MM-DD", becomes "T". For example,
    // "2024-03-01 10:00:00Z" becomes "2024-03-01T10:00:00Z". "2024-03-01" has exactly 10
    // characters, so it is left as it is. Text is trimmed first, so leading whitespace cannot
    // shift the date off index 10.
    QString normalized = text.trimmed();
    if (normalized.size() > 10 && normalized.at(10) == QLatin1Char(' ')) {
        normalized[10] = QLatin1Char('T');
    }
    const QDateTime date = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// Same reading as generalIso, with the result moved to UTC. It is the reference for tryFromJson,
// while generalIso is the reference for parsePlainIso, which keeps the zone the text names.
std::optional<QDateTime> generalUtc(const QString &text) {
    const std::optional<QDateTime> date = generalIso(text);
    return date ? std::optional<QDateTime>(date->toUTC()) : std::nullopt;
}

// Equal instants are not enough: the zone and the text it writes must match too.
::testing::AssertionResult sameDate(const std::optional<QDateTime> &actual, const std::optional<QDateTime> &expected) {
    // A mismatch in acceptance is reported first. This way a date that is accepted on only one
    // side never reaches the dereferences below.
    if (actual.has_value() != expected.has_value()) {
        return ::testing::AssertionFailure()
               << (actual ? "accepted" : "rejected") << ", was " << (expected ? "accepted" : "rejected");
    }
    if (!actual) {
        return ::testing::AssertionSuccess();
    }
    // Instants alone would let a Qt::UTC date pass against an OffsetFromUTC date at +00:00.
    // Comparing spec, offset and written text catches that difference.
    if (actual->timeSpec() != expected->timeSpec() || actual->offsetFromUtc() != expected->offsetFromUtc() ||
        actual->toMSecsSinceEpoch() != expected->toMSecsSinceEpoch() ||
        actual->toString(Qt::ISODateWithMs) != expected->toString(Qt::ISODateWithMs)) {
        return ::testing::AssertionFailure()
               << "read as " << actual->toString(Qt::ISODateWithMs).toStdString() << " (spec " << actual->timeSpec()
               << "), was " << expected->toString(Qt::ISODateWithMs).toStdString() << " (spec " << expected->timeSpec()
               << ")";
    }
    return ::testing::AssertionSuccess();
}

// Each text is checked against both readers. parsePlainIso must keep the zone exactly as
// generalIso does, and tryFromJson must match generalUtc after conversion to UTC.
void expectReadAsBefore(const QString &text) {
    EXPECT_TRUE(sameDate(UtcDateTimeConverter::parsePlainIso(text), generalIso(text))) << text.toStdString();
    EXPECT_TRUE(sameDate(UtcDateTimeConverter::tryFromJson(text), generalUtc(text))) << text.toStdString();
}

// Malformed JSON gives a null document, and its object() is empty. A typo in a fixture would
// therefore show up as a failed read, not as a crash.
QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject conversationWithUnreadKey(const QString &key) {
    // Every other member is a valid minimal value, so whether the conversation reads depends only
    // on the key passed in.
    QJsonObject conversation = parse(R"({"id": 3, "name": "Support", "agentsUnreadMessageCountMap": {},
        "agentsProfilePictureMap": {}, "clientsProfilePictureMap": {}, "createdAt": "2024-03-01T10:00:00Z",
        "isGroup": false, "unreadCount": 2})");
    conversation.insert(QStringLiteral("clientsUnreadMessageCountMap"),
                        QJsonObject{{key, QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                                                      {QStringLiteral("unreadCount"), 1}}}});
    return conversation;
}

// Only ChatRecordError is caught; any other exception propagates out of the test. An empty string
// means the read succeeded.
QString errorOf(const std::function<void()> &read) {
    try {
        read();
    } catch (const ChatRecordError &error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

TEST(RecordDates, AcceptAndRejectTheTextsTheyAlwaysDid) {
    struct Case {
        const char *text;
        const char *utc;  // the instant in UTC; nullptr: rejected; "local": depends on the zone
    };
    const QList<Case> cases{
        {"2024-03-01T10:00:00Z", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01 10:00:00Z", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00.5Z", "2024-03-01T10:00:00.500Z"},
        {"2024-03-01T10:00:00.05Z", "2024-03-01T10:00:00.050Z"},
        {"2024-03-01T10:00:00.123Z", "2024-03-01T10:00:00.123Z"},
        {"2024-03-01T10:00:00.1234Z", "2024-03-01T10:00:00.123Z"},
        {"2024-03-01T10:00:00.9999Z", "2024-03-01T10:00:01.000Z"},
        {"2024-03-01T10:00:00,5Z", "2024-03-01T10:00:00.500Z"},
        {"2024-03-01T10:00:00z", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00+00:00", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00-00:00", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00+01:00", "2024-03-01T09:00:00.000Z"},
        {"2024-03-01T00:30:00.250+01:00", "2024-02-29T23:30:00.250Z"},
        {"2024-03-01T10:00:00-12:30", "2024-03-01T22:30:00.000Z"},
        {"2024-03-01T10:00:00+23:59", "2024-02-29T10:01:00.000Z"},
        {"2024-03-01T10:00:00+0100", "2024-03-01T09:00:00.000Z"},
        {"2024-03-01T10:00:00+01", "2024-03-01T09:00:00.000Z"},
        {"2024-02-29T10:00:00Z", "2024-02-29T10:00:00.000Z"},
        {"2000-02-29T10:00:00Z", "2000-02-29T10:00:00.000Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"2024-03-01T24:00:00Z", "2024-03-02T00:00:00.000Z"},
        {"2024-03-01T10:00Z", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10Z", "2024-03-01T10:00:00.000Z"},
        {"  2024-03-01T10:00:00Z\t", "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00", "local"},
        {"2024-03-01 10:00:00.250", "local"},
        {"2024-03-01", "local"},
        {"2024-03-01T10:00:00+24:00", nullptr},
        {"2024-03-01T10:00:00+99:00", nullptr},
        {"2023-02-29T10:00:00Z", nullptr},
        {"1900-02-29T10:00:00Z", nullptr},
        {"2024-02-30T10:00:00Z", nullptr},
        {"2024-04-31T10:00:00Z", nullptr},
        {"2024-13-01T10:00:00Z", nullptr},
        {"2024-00-01T10:00:00Z", nullptr},
        {"2024-03-00T10:00:00Z", nullptr},
        {"0000-01-01T00:00:00Z", nullptr},
        {"2024-03-01T23:59:60Z", nullptr},
        {"2024-03-01T10:60:00Z", nullptr},
        {"2024-03-01T25:00:00Z", nullptr},
        {"2024-03-01T10:00:00.Z", nullptr},
        {"2024-03-01T10:00:00 Z", nullptr},
        {"2024-03-01T10:00:00Zjunk", nullptr},
        {"2024-03-01x10:00:00Z", nullptr},
        {"2024-03-01T", nullptr},
        {"2024-03-01T1\u0660:00:00Z", nullptr},
        {"", nullptr},
        {"not a date", nullptr},
    };
    // Every case goes through expectReadAsBefore first. After that, the expected UTC text pins the
    // exact instant. For example, "+23:59" moves 10:00 back across midnight to 10:01 the day
    // before, and ".9999" rounds up to 10:00:01.000.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        expectReadAsBefore(text);
        const std::optional<QDateTime> utc = UtcDateTimeConverter::tryFromJson(text);
        // A rejected text must fail both ways: tryFromJson returns nullopt, and fromJson throws
        // ChatRecordError.
        if (c.utc == nullptr) {
            EXPECT_FALSE(utc.has_value());
            EXPECT_THROW(UtcDateTimeConverter::fromJson(text), ChatRecordError);
        } else if (QByteArray(c.utc) != "local") {
            ASSERT_TRUE(utc.has_value());
            // Any offset in the input, such as "+01:00", must come back with spec Qt::UTC, not
            // Qt::OffsetFromUTC.
            EXPECT_EQ(utc->timeSpec(), Qt::UTC);
            EXPECT_EQ(utc->toString(Qt::ISODateWithMs), QString::fromLatin1(c.utc));
        } else {
            // Texts without a zone are read in the machine's local zone. Their UTC value depends
            // on where the test runs, so only acceptance is checked.
            EXPECT_TRUE(utc.has_value());
        }
    }
}

TEST(RecordDates, KeepTheZoneTheTextNames) {
    // A blank in place of "T" together with an offset exercises both the separator rule and the
    // offset path in one text.
    const std::optional<QDateTime> offset =
        UtcDateTimeConverter::parsePlainIso(QStringLiteral("2024-03-01 12:00:00+02:00"));
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(offset->timeSpec(), Qt::OffsetFromUTC);
    // The offset is kept in seconds: +02:00 is 2 × 3600 = 7200.
    EXPECT_EQ(offset->offsetFromUtc(), 7200);
    // toIsoText always writes milliseconds and writes the kept offset, not "Z".
    EXPECT_EQ(UtcDateTimeConverter::toIsoText(*offset), QStringLiteral("2024-03-01T12:00:00.000+02:00"));
    const std::optional<QDateTime> zulu = UtcDateTimeConverter::parsePlainIso(QStringLiteral("2024-03-01T12:00:00Z"));
    ASSERT_TRUE(zulu.has_value());
    EXPECT_EQ(zulu->timeSpec(), Qt::UTC);
}

// Every one-character change of a few well-formed texts, and every two-digit value of
// every field, is read as the general parser reads it.
TEST(RecordDates, NearMissesAreReadAsBefore) {
    // The bases cover "Z", a blank separator, a negative offset with a year-one date, and a
    // one-digit fraction. Between them, each shortcut form is perturbed.
    const QStringList bases{QStringLiteral("2024-03-01T10:00:00.123Z"), QStringLiteral("2024-12-31 23:59:59+05:30"),
                            QStringLiteral("0001-01-01T00:00:00-00:01"), QStringLiteral("2023-02-28T07:08:09.4-11:45")};
    // The alphabet holds the characters that are meaningful in a date, the letters that mark UTC,
    // and some characters that should never be accepted.
    const QString alphabet = QStringLiteral("0123456789+-:.,TZz xé\u0661");
    int compared = 0;
    for (const QString &base : bases) {
        // The position runs up to and including base.size(), so insertion can also append at the
        // end. Deletion and replacement need an existing character, hence the inner check.
        for (qsizetype at = 0; at <= base.size(); ++at) {
            if (at < base.size()) {
                expectReadAsBefore(QString(base).remove(at, 1));
                ++compared;
            }
            for (const QChar c : alphabet) {
                expectReadAsBefore(QString(base).insert(at, c));
                ++compared;
                if (at < base.size()) {
                    QString changed = base;
                    changed[at] = c;
                    expectReadAsBefore(changed);
                    ++compared;
                }
            }
        }
        // The offsets are where each two-digit field starts: two for the year, then month, day,
        // hour, minute, second, and two more that land in the fraction or the offset depending on
        // the base.
        for (const qsizetype field : {0, 2, 5, 8, 11, 14, 17, 20, 23}) {
            for (int value = 0; value < 100; ++value) {
                // The guard skips fields past the end of the text. For "2024-03-01T10:00:00.123Z",
                // which has 24 characters, the field at 23 is skipped.
                if (field + 2 <= base.size()) {
                    expectReadAsBefore(QString(base).replace(field, 2, QString::asprintf("%02d", value)));
                    ++compared;
                }
            }
        }
    }
    // The threshold confirms the loops really ran. The first base alone gives 24 deletions, 25 ×
    // 22 insertions, 24 × 22 replacements and 8 × 100 field values, which is 1902 comparisons.
    EXPECT_GT(compared, 3000);
}

TEST(RecordIdKeys, AcceptTheKeysTheyAlwaysDid) {
    struct Case {
        const char *key;
        std::optional<qint64> id;
    };
    const QList<Case> cases{
        {"7", 7},
        {"007", 7},
        {"123456789012345678", 123456789012345678},
        {"9223372036854775807", 9223372036854775807},
        {"-5", -5},
        {"+5", 5},
        {"9223372036854775808", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\u0661", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        SCOPED_TRACE(c.key);
        // This recomputes the reference conversion in place, so that the table itself is checked
        // against it before the record reader is.
        bool ok = false;
        const qint64 general = key.toLongLong(&ok, 10);
        // toLongLong accepts surrounding whitespace. The trimmed() comparison rejects keys such as
        // " 5" and "5 ".
        const std::optional<qint64> before = ok && key.trimmed() == key ? std::optional<qint64>(general) : std::nullopt;
        // This pins the table to the general conversion. For example, "9223372036854775807" is the
        // largest qint64 and is accepted, while "9223372036854775808" overflows and is rejected.
        EXPECT_EQ(before, c.id) << "the general conversion";
        const QJsonObject json = conversationWithUnreadKey(key);
        if (c.id) {
            const GetChatItem conversation = GetChatItem::fromJson(json);
            // The map must hold exactly one entry, under the numeric id. For example, "007" and
            // "+5" end up as 7 and 5.
            EXPECT_EQ(conversation->clientsUnreadMessageCountMap.keys(), QList<qint64>{*c.id});
        } else {
            // A bad key fails the whole conversation, with one fixed message whatever the key was.
            EXPECT_EQ(errorOf([&] { GetChatItem::fromJson(json); }),
                      QStringLiteral("GetChatItem: \"clientsUnreadMessageCountMap\" must be keyed by decimal ids"));
        }
    }
}

TEST(RecordMembers, ReadInAnyOrderWithUnknownMembersIgnored) {
    // "Content" holds a number, so it would fail the text check if member names were matched
    // without regard to case. "zeta" and the non-ASCII key must be skipped entirely.
    const QJsonObject text = parse(R"({"zeta": 1, "messageType": "text", "conversationId": 3, "Content": 5,
        "content": "hi", "createdAt": "2024-03-01T10:00:00Z", "id": 7, "\u00e9": null, "readAt": null,
        "senderAgentId": 9, "isRead": true})");
    QJsonObject built;  // the same members, inserted in another order
    for (const QString &key :
         {QStringLiteral("isRead"), QStringLiteral("senderAgentId"), QStringLiteral("readAt"), QStringLiteral("id"),
          QStringLiteral("createdAt"), QStringLiteral("content"), QStringLiteral("Content"),
          QStringLiteral("conversationId"), QStringLiteral("messageType"), QStringLiteral("zeta")}) {
        built.insert(key, text.value(key));
    }
    // Both objects must read identically. A member that is absent, like senderClientId, comes back
    // empty, while a null readAt also reads as empty.
    for (const QJsonObject &json : {text, built}) {
        const GetChatMessagesItem message = GetChatMessagesItem::fromJson(json);
        EXPECT_EQ(message->id, MessageId::fromNumber(7));
        EXPECT_EQ(message->content, QStringLiteral("hi"));
        EXPECT_EQ(message->conversationId, 3);
        EXPECT_EQ(message->senderAgentId, 9);
        EXPECT_TRUE(message->isRead);
        EXPECT_FALSE(message->readAt.has_value());
        EXPECT_FALSE(message->senderClientId.has_value());
    }
}

TEST(RecordMembers, ErrorsNameTheFirstBadMemberInRecordOrder) {
    // "content" comes before "createdAt" in the record, after it in the object's key order.
    const QJsonObject message = parse(R"({"id": 7, "content": 5, "createdAt": "yesterday", "conversationId": 3,
                                          "messageType": "text"})");
    // "content" and "createdAt" are both invalid here. The error must name "content", the member
    // that comes first in the record.
    EXPECT_EQ(errorOf([&] { GetChatMessagesItem::fromJson(message); }),
              QStringLiteral("GetChatMessagesItem: \"content\" must be text"));
    QJsonObject noType = message;
    noType.insert(QStringLiteral("content"), QStringLiteral("hi"));
    noType.remove(QStringLiteral("messageType"));
    // With "content" valid and "messageType" removed, the bad date is reported rather than the
    // missing type. "createdAt" is therefore checked before "messageType".
    EXPECT_EQ(errorOf([&] { GetChatMessagesItem::fromJson(noType); }),
              QStringLiteral("GetChatMessagesItem: \"createdAt\" must be an ISO-8601 date"));
}

// Every member of both records survives writing and reading again, so no member is
// read from another's slot.
TEST(RecordMembers, EveryMemberRoundTrips) {
    const QJsonObject messageJson = parse(R"({
        "id": 7, "content": "hello", "createdAt": "2024-03-01T10:00:00.001Z", "deliveredAt": "2024-03-01T10:00:01Z",
        "readAt": "2024-03-01T10:00:02Z", "isRead": true, "isDelivered": true, "conversationId": 3,
        "media": [{"name": "a.png", "size": 12, "type": "image", "fileUrl": "https://files.test/a.png",
                   "mimeType": "image/png", "uploadName": "u-a.png"}],
        "senderClientId": 11, "senderAgentId": 12, "senderClientName": "Ada", "senderUserName": "Agnes",
        "messageType": "text", "replyToMessageId": 5, "replyToSenderUserName": "Rudi",
        "replyToSenderClientName": "Rita", "replyToMessageContent": "earlier", "replyToMessageType": "image",
        "replyToSenderAgentId": 13, "replyToSenderClientId": 14, "processedAt": "2024-03-01T10:00:03Z",
        "caption": "look", "mentions": [{"start": 0, "length": 5, "agentIds": [12], "userType": "agent",
                                         "clientIds": []}],
        "isEdited": true, "editedAt": "2024-03-01T10:00:04Z",
        "agentsReadDeliveredMap": {"12": {"isRead": true, "isDelivered": true, "readAt": "2024-03-01T10:00:05Z"}},
        "clientsReadDeliveredMap": {"11": {"isDelivered": true}},
        "reactionsMap": {"👍": {"count": 1, "reactors": [{"agentId": 12, "name": "Agnes"}]}},
        "isForwarded": true, "forwardedFromName": "Support"})");
    // These spot checks cover the later members of the record, where a member read from a
    // neighbour's position would show up.
    const GetChatMessagesItem message = GetChatMessagesItem::fromJson(messageJson);
    EXPECT_EQ(message->replyToSenderClientName, QStringLiteral("Rita"));
    EXPECT_EQ(message->replyToSenderAgentId, 13);
    EXPECT_EQ(message->processedAt, UtcDateTimeConverter::fromJson(QStringLiteral("2024-03-01T10:00:03Z")));
    EXPECT_EQ(message->forwardedFromName, QStringLiteral("Support"));
    // Writing and reading again must give an equal record. This also covers the maps, media,
    // mentions and reactions, which are not checked one by one above.
    EXPECT_EQ(GetChatMessagesItem::fromJson(message.toJson()), message);

    QJsonObject conversationJson = parse(R"({
        "id": 3, "name": "Support", "profilePicture": null,
        "clientsUnreadMessageCountMap": {"11": {"name": "Ada", "unreadCount": 2}},
        "agentsUnreadMessageCountMap": {"12": {"name": "Agnes", "unreadCount": 0}},
        "agentsProfilePictureMap": {"12": null}, "clientsProfilePictureMap": {"11": null},
        "createdAt": "2024-03-01T12:00:00+02:00", "isGroup": true, "unreadCount": 2,
        "clientFcmTokens": ["t1"], "clientParticipants": [11], "userParticipants": [12],
        "clientParticipantsInfo": [{"id": 11, "name": "Ada"}], "userParticipantsInfo": [{"id": 12, "name": "Agnes"}],
        "isPinned": true, "isMuted": true})");
    // A full message is nested as lastMessage, so the conversation's round trip also covers
    // reading a message inside another record.
    conversationJson.insert(QStringLiteral("lastMessage"), messageJson);
    const GetChatItem conversation = GetChatItem::fromJson(conversationJson);
    EXPECT_EQ(conversation->agentsUnreadMessageCountMap.value(12).name, QStringLiteral("Agnes"));
    // The JSON member "clientFcmTokens" is read into clientPushTokens.
    EXPECT_EQ(conversation->clientPushTokens, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(conversation->userParticipants, QList<qint64>{12});
    EXPECT_TRUE(conversation->isPinned);
    EXPECT_TRUE(conversation->isMuted);
    // The conversation's createdAt keeps its +02:00 offset as 7200 seconds rather than being moved
    // to UTC.
    EXPECT_EQ(conversation->createdAt.offsetFromUtc(), 7200);
    // Equality after the round trip also depends on that offset being written back out.
    EXPECT_EQ(GetChatItem::fromJson(conversation.toJson()), conversation);
}

}  // namespace
