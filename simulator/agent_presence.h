#pragma once

#include "realtime/types.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class FakeBackend;
class FakeRealtimeServer;

// The agents' presence on their conversations' channels, as the service reports a person
// at it who is connected: an entry in the channel's presence (what the backend's presence
// queries answer) and a join on the real-time server, pushed again to each client that
// subscribes, so a client that (re)subscribes later learns that the agent is there.
// The agents stay present while the simulator runs.
class AgentPresence : public QObject {
    Q_OBJECT
public:
    AgentPresence(FakeBackend &backend, FakeRealtimeServer &realtime, QObject *parent = nullptr);

    // The agent is present in the conversation from now on.
    void enter(qint64 conversationId, qint64 agentId);

private:
    // What the agent's connection says of itself on that channel.
    realtime::ClientInfo clientInfo(qint64 agentId, const QString &channel) const;
    void onSubscribed(const QString &channel);

    FakeBackend &backend_;
    FakeRealtimeServer &realtime_;
    QHash<QString, QSet<qint64>> present_;  // channel -> agent ids
};
