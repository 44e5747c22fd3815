/*
 * Turns a message's agent and client receipt maps into two named lists, one for readers and one
 * for participants it was only delivered to, and holds small text helpers for the message-details
 * view. resolve first indexes the conversation's participants by "agent_<id>" and "client_<id>",
 * then walks agents before clients, each map in numeric id order, skipping keys that match the
 * signed-in user's id. An entry with isRead goes to readers, one with only isDelivered goes to
 * deliveredOnly, and one with neither is dropped.
 */
#include "ui/message_details/message_receipts.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {
struct Participant {
    QString name;
    std::optional<QString> picture;
};

// Agents come from userParticipantsInfo and clients from clientParticipantsInfo, and a picture is
// kept only when its file address is not empty; a repeated id keeps the later entry, since insert
// replaces.
QHash<QString, Participant> participantsByKey(const GetChatItem &chat) {
    QHash<QString, Participant> byKey;
    const auto add = [&byKey](const QString &prefix, const QList<GetChatParticipantInfo> &list) {
        for (const GetChatParticipantInfo &info : list) {
            std::optional<QString> picture;
            if (info.profilePicture && !info.profilePicture->fileUrl.isEmpty()) {
                picture = info.profilePicture->fileUrl;
            }
            byKey.insert(prefix + QString::number(info.id), Participant{info.name, picture});
        }
    };
    add(QStringLiteral("agent_"), chat->userParticipantsInfo);
    add(QStringLiteral("client_"), chat->clientParticipantsInfo);
    return byKey;
}
// The ids of a receipt map in the order of the ids as numbers ("7" before "12"): the
// receipts' own order does not survive the JSON reader, which sorts keys as text.
QStringList idOrder(const QMap<QString, GetChatMessagesItemReadDeliveryInfo> &map) {
    QStringList keys = map.keys();
    // Numeric keys come before non-numeric ones, numeric keys compare as numbers and the rest
    // compare as text, so "12", "x", "7" sorts as 7, 12, x.
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        bool aNumeric = false, bNumeric = false;
        const qint64 x = a.toLongLong(&aNumeric), y = b.toLongLong(&bNumeric);
        if (aNumeric != bNumeric) {
            return aNumeric;
        }
        return aNumeric ? x < y : a < b;
    });
    return keys;
}
}  // namespace

MessageReceipts MessageReceipts::resolve(const GetChatMessagesItem &message, const GetChatItem &chat,
                                         qint64 currentClientId) {
    MessageReceipts receipts;
    const QHash<QString, Participant> participants = participantsByKey(chat);
    // Both keys use the same id, so either an agent entry or a client entry with the current
    // client's id is skipped.
    const QString ownAgentKey = QStringLiteral("agent_") + QString::number(currentClientId);
    const QString ownClientKey = QStringLiteral("client_") + QString::number(currentClientId);
    const auto process = [&](const QString &type, const QMap<QString, GetChatMessagesItemReadDeliveryInfo> &map) {
        for (const QString &id : idOrder(map)) {
            const GetChatMessagesItemReadDeliveryInfo &info = map[id];
            const QString key = type + u'_' + id;
            if (key == ownAgentKey || key == ownClientKey) {
                continue;
            }
            ParticipantStatus status;
            status.key = key;
            status.type = type;
            if (const auto found = participants.constFind(key); found != participants.constEnd()) {
                status.name = found->name;
                status.avatarUrl = found->picture;
            } else {
                // An id with no matching participant gets a fallback name and no picture; for
                // example, agent id 5 becomes "Agent #5".
                status.name = (type == u"agent" ? QStringLiteral("Agent #") : QStringLiteral("Client #")) + id;
            }
            // Read takes precedence over delivered, so an entry lands in at most one list.
            if (info.isRead) {
                receipts.readers.append(status);
            } else if (info.isDelivered) {
                receipts.deliveredOnly.append(status);
            }
        }
    };
    process(QStringLiteral("agent"), message->agentsReadDeliveredMap);
    process(QStringLiteral("client"), message->clientsReadDeliveredMap);
    return receipts;
}

namespace MessageDetailsText {

QString attachmentCount(qsizetype count) {
    // Only a count of exactly 1 is singular, so 0 gives "0 attachments".
    return QString::number(count) + QStringLiteral(" attachment") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString participantCount(qsizetype count) {
    return QString::number(count) + QStringLiteral(" participant") + (count == 1 ? QString() : QStringLiteral("s"));
}

// Sums the counts rather than the number of reaction kinds, so two reactions with counts 3 and 2
// give 5.
qint64 reactionTotal(const GetChatMessagesItem &message) {
    qint64 total = 0;
    for (const MessageReactionData &reaction : message->reactionsMap) {
        total += reaction.count;
    }
    return total;
}

QString profileSubtitle(const GetChatItem &chat) {
    if (!chat->isGroup) {
        return QStringLiteral("Direct chat");
    }
    // A group's count is agents plus clients, as the two lists hold them.
    return participantCount(chat->userParticipantsInfo.size() + chat->clientParticipantsInfo.size());
}

QString clockTime(const QDateTime &instant) {
    // The instant is converted to local time first, then formatted with the current locale's AM/PM
    // text.
    return QLocale().toString(instant.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

}  // namespace MessageDetailsText
