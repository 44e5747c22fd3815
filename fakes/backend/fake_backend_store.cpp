/*
 * Holds the fake backend's records and turns them into the JSON shapes the routes send. Routes
 * read and change the public containers directly. The query helpers here gather a conversation's
 * messages by scanning the whole message container, and the Json builders use them to fill derived
 * fields: unread counts, last message, read flags and reply previews. The local helpers turn
 * absent optional values and invalid times into JSON null.
 */
#include "fake_backend_store.h"

namespace {

QJsonValue optionalText(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonValue optionalId(const std::optional<qint64> &id) {
    return id ? QJsonValue(*id) : QJsonValue();
}

// An invalid QDateTime becomes null instead of a formatted string.
QJsonValue optionalTime(const QDateTime &time) {
    return time.isValid() ? QJsonValue(fakeIsoTime(time)) : QJsonValue();
}

}  // namespace

// Converts to UTC before formatting, so the result carries milliseconds and the Z suffix whatever
// the input's time zone.
QString fakeIsoTime(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject FakePushToken::toJson() const {
    return {{QStringLiteral("token"), token},
            {QStringLiteral("type"), type},
            {QStringLiteral("isPushKit"), isPushKit},
            {QStringLiteral("deviceId"), optionalText(deviceId)}};
}

std::optional<FakePushToken> FakePushToken::fromJson(const QJsonObject &json) {
    // token and type must both be JSON strings, or the whole entry is rejected. isPushKit becomes
    // false when it is absent or not a bool, and deviceId is kept only when it is a string.
    if (!json.value(QStringLiteral("token")).isString() || !json.value(QStringLiteral("type")).isString()) {
        return std::nullopt;
    }
    FakePushToken token;
    token.token = json.value(QStringLiteral("token")).toString();
    token.type = json.value(QStringLiteral("type")).toString();
    token.isPushKit = json.value(QStringLiteral("isPushKit")).toBool();
    if (json.value(QStringLiteral("deviceId")).isString()) {
        token.deviceId = json.value(QStringLiteral("deviceId")).toString();
    }
    return token;
}

QJsonObject FakeClient::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("email"), email},
            {QStringLiteral("isEmailVerified"), isEmailVerified},
            {QStringLiteral("profilePicture"), profilePicture ? QJsonValue(*profilePicture) : QJsonValue()},
            {QStringLiteral("createdAt"), optionalTime(createdAt)},
            {QStringLiteral("language"), optionalText(language)},
            {QStringLiteral("country"), optionalText(country)},
            {QStringLiteral("isDeveloper"), isDeveloper}};
}

bool FakeCall::isFinal() const {
    // "Not Answer" and any other status are not final, so endCall can still move such a call to
    // Rejected or Finished.
    return status == u"Hangup" || status == u"Rejected" || status == u"Finished";
}

FakeClient *FakeBackendStore::clientByEmail(const QString &email) {
    for (FakeClient &client : clients) {
        // Deleted clients are skipped. Only the argument is trimmed; stored emails are compared as
        // they are, case-insensitively, and the first match wins.
        if (!client.deleted && client.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0) {
            return &client;
        }
    }
    return nullptr;
}

// Scans every message and keeps the container's iteration order, which lastMessageOf and the
// reversed chat pages depend on.
QList<const FakeMessage *> FakeBackendStore::messagesOf(qint64 conversationId) const {
    QList<const FakeMessage *> list;
    for (const FakeMessage &message : messages) {
        if (message.conversationId == conversationId) {
            list.append(&message);
        }
    }
    return list;
}

const FakeMessage *FakeBackendStore::lastMessageOf(qint64 conversationId) const {
    const QList<const FakeMessage *> list = messagesOf(conversationId);
    // Returns the last entry of messagesOf, or null for a conversation with no messages.
    return list.isEmpty() ? nullptr : list.last();
}

int FakeBackendStore::unreadCountFor(qint64 conversationId, qint64 clientId) const {
    int count = 0;
    for (const FakeMessage *message : messagesOf(conversationId)) {
        // Agent messages have no senderClientId, so they count until the client reads them; the
        // client's own messages never count.
        if (message->senderClientId != clientId && !message->readByClients.contains(clientId)) {
            ++count;
        }
    }
    return count;
}

QString FakeBackendStore::agentName(qint64 agentId) const {
    // An unknown agent gets a placeholder name; for example, id 7 gives "Agent 7".
    return agents.contains(agentId) ? agents.value(agentId).name : QStringLiteral("Agent %1").arg(agentId);
}

QJsonObject FakeBackendStore::messageJson(const FakeMessage &message) const {
    const bool fromClient = message.senderClientId.has_value();
    // Read state depends on direction: a client's message counts as read once any agent has read
    // it, and an agent's message once any client has.
    const bool isRead = fromClient ? !message.readByAgents.isEmpty() : !message.readByClients.isEmpty();
    QJsonObject reactions;
    for (auto it = message.reactions.begin(); it != message.reactions.end(); ++it) {
        QJsonArray reactors;
        for (const FakeReactor &reactor : it.value()) {
            reactors.append(QJsonObject{{QStringLiteral("agentId"), optionalId(reactor.agentId)},
                                        {QStringLiteral("clientId"), optionalId(reactor.clientId)},
                                        {QStringLiteral("name"), reactor.name},
                                        {QStringLiteral("createdAt"), optionalTime(reactor.createdAt)}});
        }
        // Each emoji maps to an object with its reactor count and the reactor list.
        reactions.insert(
            it.key(), QJsonObject{{QStringLiteral("count"), reactors.size()}, {QStringLiteral("reactors"), reactors}});
    }
    // deliveredAt and processedAt reuse createdAt, and readAt is always null.
    QJsonObject json{
        {QStringLiteral("id"), message.id},
        {QStringLiteral("content"), message.content},
        {QStringLiteral("createdAt"), fakeIsoTime(message.createdAt)},
        {QStringLiteral("deliveredAt"), fakeIsoTime(message.createdAt)},
        {QStringLiteral("readAt"), QJsonValue()},
        {QStringLiteral("isRead"), isRead},
        {QStringLiteral("isDelivered"), true},
        {QStringLiteral("conversationId"), message.conversationId},
        {QStringLiteral("media"), message.media.isEmpty() ? QJsonValue() : QJsonValue(message.media)},
        {QStringLiteral("senderClientId"), optionalId(message.senderClientId)},
        {QStringLiteral("senderAgentId"), optionalId(message.senderAgentId)},
        {QStringLiteral("senderClientName"), fromClient ? QJsonValue(message.senderName) : QJsonValue()},
        {QStringLiteral("senderUserName"), fromClient ? QJsonValue() : QJsonValue(message.senderName)},
        {QStringLiteral("messageType"), message.messageType},
        {QStringLiteral("replyToMessageId"), optionalId(message.replyToMessageId)},
        {QStringLiteral("processedAt"), fakeIsoTime(message.createdAt)},
        {QStringLiteral("caption"), optionalText(message.caption)},
        {QStringLiteral("mentions"), QJsonArray()},
        {QStringLiteral("isEdited"), message.isEdited},
        {QStringLiteral("editedAt"), optionalTime(message.editedAt)},
        {QStringLiteral("agentsReadDeliveredMap"), QJsonObject()},
        {QStringLiteral("clientsReadDeliveredMap"), QJsonObject()},
        {QStringLiteral("reactionsMap"), reactions},
        {QStringLiteral("isForwarded"), message.isForwarded},
        {QStringLiteral("forwardedFromName"), optionalText(message.forwardedFromName)},
    };
    // tempId appears only when the sender supplied one.
    if (!message.tempId.isEmpty()) {
        json.insert(QStringLiteral("tempId"), message.tempId);
    }
    // Reply fields are added only while the quoted message still exists; after it is deleted, only
    // replyToMessageId remains. The sender-name key depends on whether the quoted sender is a
    // client.
    if (message.replyToMessageId && messages.contains(*message.replyToMessageId)) {
        const FakeMessage &quoted = messages.value(*message.replyToMessageId);
        json.insert(QStringLiteral("replyToMessageContent"), quoted.content);
        json.insert(QStringLiteral("replyToMessageType"), quoted.messageType);
        json.insert(QStringLiteral("replyToSenderClientId"), optionalId(quoted.senderClientId));
        json.insert(QStringLiteral("replyToSenderAgentId"), optionalId(quoted.senderAgentId));
        json.insert(
            quoted.senderClientId ? QStringLiteral("replyToSenderClientName") : QStringLiteral("replyToSenderUserName"),
            quoted.senderName);
    }
    return json;
}

QJsonObject FakeBackendStore::conversationJson(const FakeConversation &conversation, qint64 forClientId) const {
    QJsonObject clientsUnread;
    QJsonObject clientsPictures;
    QJsonArray clientsInfo;
    for (const qint64 clientId : conversation.clientIds) {
        // An id without a client record yields a default-constructed FakeClient, so its name is
        // empty.
        const FakeClient client = clients.value(clientId);
        const QString key = QString::number(clientId);
        const QJsonValue picture = client.profilePicture ? QJsonValue(*client.profilePicture) : QJsonValue();
        clientsUnread.insert(key,
                             QJsonObject{{QStringLiteral("name"), client.name},
                                         {QStringLiteral("unreadCount"), unreadCountFor(conversation.id, clientId)}});
        clientsPictures.insert(key, picture);
        clientsInfo.append(QJsonObject{{QStringLiteral("id"), clientId},
                                       {QStringLiteral("name"), client.name},
                                       {QStringLiteral("profilePicture"), picture}});
    }
    QJsonObject agentsUnread;
    QJsonObject agentsPictures;
    QJsonArray agentsInfo;
    for (const qint64 agentId : conversation.agentIds) {
        const QString key = QString::number(agentId);
        // Agents always report an unread count of 0 and a null picture.
        agentsUnread.insert(
            key, QJsonObject{{QStringLiteral("name"), agentName(agentId)}, {QStringLiteral("unreadCount"), 0}});
        agentsPictures.insert(key, QJsonValue());
        agentsInfo.append(QJsonObject{{QStringLiteral("id"), agentId},
                                      {QStringLiteral("name"), agentName(agentId)},
                                      {QStringLiteral("profilePicture"), QJsonValue()}});
    }
    QJsonArray clientIds;
    for (const qint64 id : conversation.clientIds) {
        clientIds.append(id);
    }
    QJsonArray agentIds;
    for (const qint64 id : conversation.agentIds) {
        agentIds.append(id);
    }
    // The last message, unreadCount, isPinned and isMuted are computed for forClientId, so the
    // same conversation serializes differently for each caller.
    const FakeMessage *last = lastMessageOf(conversation.id);
    return {
        {QStringLiteral("id"), conversation.id},
        {QStringLiteral("name"), conversation.name},
        {QStringLiteral("profilePicture"), QJsonValue()},
        {QStringLiteral("clientsUnreadMessageCountMap"), clientsUnread},
        {QStringLiteral("agentsUnreadMessageCountMap"), agentsUnread},
        {QStringLiteral("agentsProfilePictureMap"), agentsPictures},
        {QStringLiteral("clientsProfilePictureMap"), clientsPictures},
        {QStringLiteral("createdAt"), fakeIsoTime(conversation.createdAt)},
        {QStringLiteral("isGroup"), conversation.isGroup},
        {QStringLiteral("unreadCount"), unreadCountFor(conversation.id, forClientId)},
        {QStringLiteral("lastMessage"), last != nullptr ? QJsonValue(messageJson(*last)) : QJsonValue()},
        {QStringLiteral("clientFcmTokens"), QJsonArray()},
        {QStringLiteral("clientParticipants"), clientIds},
        {QStringLiteral("userParticipants"), agentIds},
        {QStringLiteral("clientParticipantsInfo"), clientsInfo},
        {QStringLiteral("userParticipantsInfo"), agentsInfo},
        {QStringLiteral("isPinned"), conversation.pinnedBy.contains(forClientId)},
        {QStringLiteral("isMuted"), conversation.mutedBy.contains(forClientId)},
    };
}

// caller holds the agent id, and endedAt and acceptedAt stay null until they are set.
QJsonObject FakeBackendStore::callStatusJson(const FakeCall &call) const {
    return {
        {QStringLiteral("callId"), call.callId},
        {QStringLiteral("startedAt"), fakeIsoTime(call.startedAt)},
        {QStringLiteral("endedAt"), call.endedAt ? QJsonValue(fakeIsoTime(*call.endedAt)) : QJsonValue()},
        {QStringLiteral("acceptedAt"), call.acceptedAt ? QJsonValue(fakeIsoTime(*call.acceptedAt)) : QJsonValue()},
        {QStringLiteral("acceptedByDeviceId"), optionalText(call.acceptedByDeviceId)},
        {QStringLiteral("clientId"), call.clientId},
        {QStringLiteral("clientName"), clients.value(call.clientId).name},
        {QStringLiteral("caller"), call.agentId},
        {QStringLiteral("callerName"), agentName(call.agentId)},
        {QStringLiteral("callStatus"), call.status},
    };
}
