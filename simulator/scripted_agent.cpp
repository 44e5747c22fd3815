#include "scripted_agent.h"

#include "fake_backend.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

namespace {

const QStringList kAnswers = {
    QStringLiteral("Thanks for your message! Let me check that for you."),
    QStringLiteral("Got it. I have looked into it and everything is in order."),
    QStringLiteral("Sure, happy to help with that."),
    QStringLiteral("Understood. Is there anything else I can do?"),
};

}  // namespace

ScriptedAgent::ScriptedAgent(FakeBackend &backend, qint64 agentId, Timing timing, QObject *parent)
    : QObject(parent), backend_(backend), agentId_(agentId), timing_(timing) {
    connect(&backend_, &FakeBackend::published, this, &ScriptedAgent::onPublished);
}

void ScriptedAgent::onPublished(const QString &channel, const QJsonObject &payload) {
    if (!channel.startsWith(QStringLiteral("chat:")) ||
        payload.value(QStringLiteral("event")).toString() != QStringLiteral("message_sent")) {
        return;
    }
    const QJsonObject data = payload.value(QStringLiteral("eventData")).toObject();
    const qint64 messageId = data.value(QStringLiteral("messageId")).toInteger();
    const FakeMessage message = backend_.store().messages.value(messageId);
    if (!message.senderClientId) {
        return;  // the agent's own messages
    }
    const FakeConversation conversation = backend_.store().conversations.value(message.conversationId);
    if (!conversation.agentIds.contains(agentId_)) {
        return;
    }
    const qint64 conversationId = message.conversationId;
    QTimer::singleShot(timing_.readAfter, this, [this, conversationId] { markRead(conversationId); });
    QTimer::singleShot(timing_.typingAfter, this, [this, conversationId] { setTyping(conversationId, true); });
    QTimer::singleShot(timing_.answerAfter, this,
                       [this, conversationId, messageId] { answer(conversationId, messageId); });
}

void ScriptedAgent::markRead(qint64 conversationId) {
    QJsonArray statuses;
    for (const FakeMessage *message : backend_.store().messagesOf(conversationId)) {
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
    const QString text = kAnswers.at(answered_ % kAnswers.size());
    const qint64 id = backend_.addAgentMessage(conversationId, agentId_, text);
    QJsonObject event = backend_.store().messageJson(backend_.store().messages.value(id));
    event.insert(QStringLiteral("messageId"), id);
    event.insert(QStringLiteral("messagesStatus"), QJsonArray());
    publish(conversationId, QStringLiteral("message_sent"), event);
    if (++answered_ % 3 == 0) {
        react(clientMessageId);
    }
}

void ScriptedAgent::react(qint64 messageId) {
    if (!backend_.store().messages.contains(messageId)) {
        return;  // deleted meanwhile
    }
    FakeMessage &message = backend_.store().messages[messageId];
    message.reactions[QStringLiteral("👍")].append(
        FakeReactor{agentId_, std::nullopt, backend_.store().agentName(agentId_), QDateTime::currentDateTimeUtc()});
    const QJsonObject reactions =
        backend_.store().messageJson(message).value(QStringLiteral("reactionsMap")).toObject();
    publish(message.conversationId, QStringLiteral("message_reaction_updated"),
            {{QStringLiteral("messageId"), messageId},
             {QStringLiteral("conversationId"), message.conversationId},
             {QStringLiteral("reactionsMap"), reactions}});
}

void ScriptedAgent::publish(qint64 conversationId, const QString &event, const QJsonObject &eventData) {
    Q_EMIT backend_.published(QStringLiteral("chat:") + QString::number(conversationId),
                              QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("eventData"), eventData}});
}
