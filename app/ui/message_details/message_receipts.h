#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"

// Who read a message and who only received it, by name, from the message's receipt maps
// and the conversation's participants. The signed-in client's own entry is left out.
struct ParticipantStatus {
    QString key;   // "agent_<id>" or "client_<id>"
    QString name;  // the participant's name, else "Agent #<id>" or "Client #<id>"
    std::optional<QString> avatarUrl;
    QString type;  // "agent" or "client"

    bool operator==(const ParticipantStatus &) const = default;
};

struct MessageReceipts {
    QList<ParticipantStatus> readers;
    QList<ParticipantStatus> deliveredOnly;

    static MessageReceipts resolve(const GetChatMessagesItem &message, const GetChatItem &chat, qint64 currentClientId);
};

namespace MessageDetailsText {
// "1 attachment", "3 attachments".
QString attachmentCount(qsizetype count);
// "1 participant", "4 participants".
QString participantCount(qsizetype count);
// The sum of every reaction's count.
qint64 reactionTotal(const GetChatMessagesItem &message);
// The conversation's subtitle: the participant count of a group, else "Direct chat".
QString profileSubtitle(const GetChatItem &chat);
// The clock time of an instant in local time, "h:mm AM".
QString clockTime(const QDateTime &instant);
}  // namespace MessageDetailsText
