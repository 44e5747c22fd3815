#include "account_greeter.h"

#include "agent_presence.h"
#include "fake_backend.h"
#include "scripted_agent.h"

AccountGreeter::AccountGreeter(FakeBackend &backend, ScriptedAgent &agent, qint64 agentId, AgentPresence &presence,
                               QObject *parent)
    : QObject(parent), backend_(backend), agent_(agent), agentId_(agentId), presence_(presence) {
    // Direct: the conversation is there before the reply to the sign-up goes out.
    connect(&backend_, &FakeBackend::accountsChanged, this, &AccountGreeter::greetNewAccounts);
}

bool AccountGreeter::inAnyConversation(qint64 clientId) const {
    for (const FakeConversation &conversation : std::as_const(backend_.store().conversations)) {
        if (conversation.clientIds.contains(clientId)) {
            return true;
        }
    }
    return false;
}

void AccountGreeter::greetNewAccounts() {
    QList<FakeClient> newcomers;
    for (const FakeClient &client : std::as_const(backend_.store().clients)) {
        if (!client.deleted && !client.password.isEmpty() && !inAnyConversation(client.id)) {
            newcomers.append(client);
        }
    }
    for (const FakeClient &client : std::as_const(newcomers)) {
        const qint64 conversation = backend_.addConversation(QStringLiteral("Support"), {client.id}, {agentId_});
        presence_.enter(conversation, agentId_);
        const QString firstName = client.name.section(u' ', 0, 0, QString::SectionSkipEmpty);
        agent_.say(conversation, QStringLiteral("Hello %1, welcome to Velmora! I am %2. Write here whenever you "
                                                "need anything, and I will answer.")
                                     .arg(firstName.isEmpty() ? QStringLiteral("there") : firstName,
                                          backend_.store().agentName(agentId_).section(u' ', 0, 0)));
    }
}
