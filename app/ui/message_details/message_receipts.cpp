#include "ui/message_details/message_receipts.h"

#include <QHash>
#include <QLocale>

namespace {
struct Participant {
    QString name;
    std::optional<QString> picture;
};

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
}  // namespace

MessageReceipts MessageReceipts::resolve(const GetChatMessagesItem &message, const GetChatItem &chat,
                                         qint64 currentClientId) {
    MessageReceipts receipts;
    const QHash<QString, Participant> participants = participantsByKey(chat);
    const QString ownAgentKey = QStringLiteral("agent_") + QString::number(currentClientId);
    const QString ownClientKey = QStringLiteral("client_") + QString::number(currentClientId);
    const auto process = [&](const QString &type, const QMap<QString, GetChatMessagesItemReadDeliveryInfo> &map) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString key = type + u'_' + it.key();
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
                status.name = (type == u"agent" ? QStringLiteral("Agent #") : QStringLiteral("Client #")) + it.key();
            }
            if (it.value().isRead) {
                receipts.readers.append(status);
            } else if (it.value().isDelivered) {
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
    return QString::number(count) + QStringLiteral(" attachment") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString participantCount(qsizetype count) {
    return QString::number(count) + QStringLiteral(" participant") + (count == 1 ? QString() : QStringLiteral("s"));
}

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
    return participantCount(chat->userParticipantsInfo.size() + chat->clientParticipantsInfo.size());
}

QString clockTime(const QDateTime &instant) {
    return QLocale().toString(instant.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

}  // namespace MessageDetailsText
