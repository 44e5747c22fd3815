#pragma once

#include <QJsonObject>
#include <QObject>

#include <chrono>

class FakeBackend;

// Answers the client as a person at the service would: on each client message it
// reads the conversation, shows typing, then answers; now and then it reacts.
class ScriptedAgent : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds readAfter{400};
        std::chrono::milliseconds typingAfter{700};
        std::chrono::milliseconds answerAfter{2000};
    };

    ScriptedAgent(FakeBackend &backend, qint64 agentId, Timing timing, QObject *parent = nullptr);

private:
    void onPublished(const QString &channel, const QJsonObject &payload);
    void markRead(qint64 conversationId);
    void setTyping(qint64 conversationId, bool typing);
    void answer(qint64 conversationId, qint64 clientMessageId);
    void react(qint64 messageId);
    void publish(qint64 conversationId, const QString &event, const QJsonObject &eventData);

    FakeBackend &backend_;
    qint64 agentId_;
    Timing timing_;
    int answered_ = 0;
};
