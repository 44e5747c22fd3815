/*
 * Plays a service agent driven only by the backend's published signal: a client's message_sent on
 * a chat channel of a conversation this agent belongs to starts three independent timers for a
 * read receipt, typing and the answer. The answer takes the next reply from AgentReplyScript,
 * stores it as an agent message, attaches media when the reply names an asset and publishes it;
 * every third answer also adds a thumbs-up, and a call reply may emit callAsked. All events are
 * sent by emitting the backend's published signal, so they come back to onPublished and are
 * dropped there.
 */
#include "scripted_agent.h"

#include "agent_log.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

ScriptedAgent::ScriptedAgent(FakeBackend &backend, qint64 agentId, Timing timing, QString assetsFolder, QObject *parent)
    : QObject(parent),
      backend_(backend),
      agentId_(agentId),
      timing_(timing),
      media_(backend, assetsFolder.isEmpty() ? AgentMedia::defaultFolder() : std::move(assetsFolder)) {
    // Every agent listens to the same signal; each one keeps only conversations it belongs to.
    connect(&backend_, &FakeBackend::published, this, &ScriptedAgent::onPublished);
}

void ScriptedAgent::onPublished(const QString &channel, const QJsonObject &payload) {
    // Typing, read and reaction events, the agent's own included, stop here; only message_sent on
    // a chat channel goes on.
    if (!channel.startsWith(QStringLiteral("chat:")) ||
        payload.value(QStringLiteral("event")).toString() != QStringLiteral("message_sent")) {
        return;
    }
    const QJsonObject data = payload.value(QStringLiteral("eventData")).toObject();
    const qint64 messageId = data.value(QStringLiteral("messageId")).toInteger();
    const FakeMessage message = backend_.store().messages.value(messageId);
    // A message with no sending client is one written by an agent, so the agent never answers
    // itself.
    if (!message.senderClientId) {
        return;  // the agent's own messages
    }
    const FakeConversation conversation = backend_.store().conversations.value(message.conversationId);
    if (!conversation.agentIds.contains(agentId_)) {
        return;
    }
    const qint64 conversationId = message.conversationId;
    // The three delays all count from now rather than one after another: with the defaults 400,
    // 700 and 2000 ms, the read receipt comes at 0.4 s, typing at 0.7 s and the answer at 2 s. Two
    // quick client messages start two sets, so two answers follow.
    QTimer::singleShot(timing_.readAfter, this, [this, conversationId] { markRead(conversationId); });
    QTimer::singleShot(timing_.typingAfter, this, [this, conversationId] { setTyping(conversationId, true); });
    QTimer::singleShot(timing_.answerAfter, this,
                       [this, conversationId, messageId] { answer(conversationId, messageId); });
}

void ScriptedAgent::markRead(qint64 conversationId) {
    QJsonArray statuses;
    // Every unread client message of the conversation is marked, not just the one that started the
    // timer; the second of two quick timers finds nothing new.
    for (const FakeMessage *message : backend_.store().messagesOf(conversationId)) {
        // The mutable entry is fetched through messages[] so the readByAgents change is kept in
        // the store.
        FakeMessage &stored = backend_.store().messages[message->id];
        if (stored.senderClientId && !stored.readByAgents.contains(agentId_)) {
            stored.readByAgents.insert(agentId_);
            statuses.append(QJsonObject{{QStringLiteral("messageId"), stored.id},
                                        {QStringLiteral("isRead"), true},
                                        {QStringLiteral("isDelivered"), true},
                                        {QStringLiteral("recipientAgentId"), agentId_},
                                        {QStringLiteral("readAt"), fakeIsoTime(QDateTime::currentDateTimeUtc())}});
        }
    }
    // Nothing is published when no message was newly read.
    if (!statuses.isEmpty()) {
        publish(conversationId, QStringLiteral("message_read"),
                {{QStringLiteral("conversationId"), conversationId},
                 {QStringLiteral("readBy"), QStringLiteral("agent")},
                 {QStringLiteral("messagesStatus"), statuses}});
    }
}

void ScriptedAgent::setTyping(qint64 conversationId, bool typing) {
    publish(conversationId, QStringLiteral("typing"),
            {{QStringLiteral("conversationId"), conversationId},
             {QStringLiteral("agentId"), agentId_},
             {QStringLiteral("agentName"), backend_.store().agentName(agentId_)},
             {QStringLiteral("type"), QStringLiteral("agent")},
             {QStringLiteral("isTyping"), typing}});
}

void ScriptedAgent::answer(qint64 conversationId, qint64 clientMessageId) {
    setTyping(conversationId, false);
    // The client's message may be deleted before the answer is due; the script then gets empty
    // text, and no reply link, reaction or call follows.
    const std::optional<FakeMessage> clientMessage =
        backend_.store().messages.contains(clientMessageId)
            ? std::optional<FakeMessage>(backend_.store().messages.value(clientMessageId))
            : std::nullopt;
    AgentReply reply = script_.next(clientMessage ? clientMessage->content : QString());
    // Without calls the text is replaced but the kind stays call, so describe() logs calls are off
    // and no callAsked is emitted.
    if (reply.kind == AgentReply::Kind::call && !callsAvailable_) {
        reply.text = QStringLiteral("I would call you, but calls are off in this run (no local gateway).");
    }
    const qint64 id = backend_.addAgentMessage(conversationId, agentId_, reply.text);
    FakeMessage &message = backend_.store().messages[id];
    if (reply.kind == AgentReply::Kind::reply && clientMessage) {
        message.replyToMessageId = clientMessageId;
    }
    if (!reply.asset.isEmpty()) {
        // A voice note gets a shown name with the current time in milliseconds; other assets keep
        // the asset's own name.
        const QString shownName = reply.kind == AgentReply::Kind::voiceNote
                                      ? QStringLiteral("voice_note_%1.m4a").arg(QDateTime::currentMSecsSinceEpoch())
                                      : reply.asset;
        // When the file cannot be attached, a reply that has text goes out without it; only an
        // empty reply gets the placeholder.
        if (const std::optional<QJsonObject> media = media_.attach(reply.asset, shownName)) {
            AgentMedia::addTo(message, *media, reply.text);
        } else if (message.content.isEmpty()) {
            message.content = QStringLiteral("(I wanted to send a file, but it is missing here.)");
        }
    }
    // Built after the reply link and media are set, so the published event carries them.
    QJsonObject event = backend_.store().messageJson(message);
    event.insert(QStringLiteral("messageId"), id);
    event.insert(QStringLiteral("messagesStatus"), QJsonArray());
    publish(conversationId, QStringLiteral("message_sent"), event);
    agentLog(QStringLiteral("answered in conversation %1 with %2").arg(conversationId).arg(describe(reply)));
    // answered_ counts every answer, so the reaction falls on the 3rd, 6th and later answers, and
    // is skipped when the client message was already gone.
    if (++answered_ % 3 == 0 && clientMessage) {
        react(clientMessageId);
    }
    // callAsked needs calls on, the client message still present and its sender known, since the
    // call is placed with that client.
    if (reply.kind == AgentReply::Kind::call && callsAvailable_ && clientMessage && clientMessage->senderClientId) {
        Q_EMIT callAsked(conversationId, *clientMessage->senderClientId);
    }
}

// Unlike answer(), nothing is read from the script or timed, and answered_ is not counted.
void ScriptedAgent::say(qint64 conversationId, const QString &text) {
    const qint64 id = backend_.addAgentMessage(conversationId, agentId_, text);
    QJsonObject event = backend_.store().messageJson(backend_.store().messages.value(id));
    event.insert(QStringLiteral("messageId"), id);
    event.insert(QStringLiteral("messagesStatus"), QJsonArray());
    publish(conversationId, QStringLiteral("message_sent"), event);
    agentLog(QStringLiteral("wrote in conversation %1: %2").arg(conversationId).arg(text));
}

QString ScriptedAgent::describe(const AgentReply &reply) const {
    switch (reply.kind) {
        case AgentReply::Kind::text:
            return QStringLiteral("text");
        case AgentReply::Kind::markup:
            return QStringLiteral("formatted text");
        case AgentReply::Kind::code:
            return QStringLiteral("a code block");
        case AgentReply::Kind::longCode:
            return QStringLiteral("a long answer with a 60-line code block");
        case AgentReply::Kind::reply:
            return QStringLiteral("a reply to the client's message");
        case AgentReply::Kind::image:
            return QStringLiteral("an image (") + reply.asset + u')';
        case AgentReply::Kind::document:
            return QStringLiteral("a document (") + reply.asset + u')';
        case AgentReply::Kind::voiceNote:
            return QStringLiteral("a voice note (") + reply.asset + u')';
        case AgentReply::Kind::call:
            return callsAvailable_ ? QStringLiteral("a promise to call") : QStringLiteral("calls are off in this run");
    }
    // Returned only for a kind value that is none of the enumerators above.
    return {};
}

void ScriptedAgent::react(qint64 messageId) {
    // The message may be deleted after the answer was scheduled, so it is checked again here.
    if (!backend_.store().messages.contains(messageId)) {
        return;  // deleted meanwhile
    }
    FakeMessage &message = backend_.store().messages[messageId];
    message.reactions[QStringLiteral("👍")].append(
        FakeReactor{agentId_, std::nullopt, backend_.store().agentName(agentId_), QDateTime::currentDateTimeUtc()});
    // Taken from messageJson so the published map has the same shape as the one in the message's
    // own JSON.
    const QJsonObject reactions =
        backend_.store().messageJson(message).value(QStringLiteral("reactionsMap")).toObject();
    publish(message.conversationId, QStringLiteral("message_reaction_updated"),
            {{QStringLiteral("messageId"), messageId},
             {QStringLiteral("conversationId"), message.conversationId},
             {QStringLiteral("reactionsMap"), reactions}});
    agentLog(QStringLiteral("reacted with a thumbs-up to message %1").arg(messageId));
}

void ScriptedAgent::publish(qint64 conversationId, const QString &event, const QJsonObject &eventData) {
    // Emitted as the backend's signal: LocalService forwards it to the real-time server, and every
    // agent's onPublished sees it too.
    Q_EMIT backend_.published(QStringLiteral("chat:") + QString::number(conversationId),
                              QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("eventData"), eventData}});
}
