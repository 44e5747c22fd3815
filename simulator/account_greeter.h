#pragma once

#include <QObject>

class AgentPresence;
class FakeBackend;
class ScriptedAgent;

// The service opens conversations, not the client: each account that has signed up (it
// has a password) and is in no conversation gets one with the support agent, who greets
// it. Checked whenever accounts change, and once after a restart, which forgets every
// conversation.
class AccountGreeter : public QObject {
    Q_OBJECT
public:
    AccountGreeter(FakeBackend &backend, ScriptedAgent &agent, qint64 agentId, AgentPresence &presence,
                   QObject *parent = nullptr);

    void greetNewAccounts();

private:
    bool inAnyConversation(qint64 clientId) const;

    FakeBackend &backend_;
    ScriptedAgent &agent_;
    qint64 agentId_;
    AgentPresence &presence_;
};
