#pragma once

#include "agent_media.h"
#include "agent_reply_script.h"

#include <QJsonObject>
#include <QObject>

#include <chrono>

class FakeBackend;

// Answers the client as a person at the service would: on each client message it
// reads the conversation, shows typing, then answers with text, markup, code, a reply,
// an image, a document or a voice note; now and then it reacts. Asked for a call, it
// says so and hands the call on (callAsked) when calls are available in this run.
class ScriptedAgent : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds readAfter{400};
        std::chrono::milliseconds typingAfter{700};
        std::chrono::milliseconds answerAfter{2000};
    };

    ScriptedAgent(FakeBackend &backend, qint64 agentId, Timing timing, QString assetsFolder = {},
                  QObject *parent = nullptr);

    // Whether a caller is wired to callAsked; without one the agent says calls are off.
    void setCallsAvailable(bool available) { callsAvailable_ = available; }
    // A plain text from the agent in the conversation, as the service delivers it.
    void say(qint64 conversationId, const QString &text);

Q_SIGNALS:
    void callAsked(qint64 conversationId, qint64 clientId);

private:
    void onPublished(const QString &channel, const QJsonObject &payload);
    void markRead(qint64 conversationId);
    void setTyping(qint64 conversationId, bool typing);
    void answer(qint64 conversationId, qint64 clientMessageId);
    void react(qint64 messageId);
    void publish(qint64 conversationId, const QString &event, const QJsonObject &eventData);
    QString describe(const AgentReply &reply) const;

    FakeBackend &backend_;
    qint64 agentId_;
    Timing timing_;
    int answered_ = 0;
    AgentReplyScript script_;
    AgentMedia media_;
    bool callsAvailable_ = false;
};
