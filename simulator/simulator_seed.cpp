#include "simulator_seed.h"

#include <QRandomGenerator>

#include "agent_media.h"
#include "fake_backend.h"

#include <QDateTime>

namespace {

// Dates the message back in time so the history reads as a conversation of past days.
void backdate(FakeBackend &backend, qint64 messageId, const QDateTime &when) {
    backend.store().messages[messageId].createdAt = when;
}

qint64 clientMessage(FakeBackend &backend, const SimulatorAccount &account, qint64 conversationId,
                     const QString &content) {
    FakeMessage message;
    message.id = backend.store().nextId();
    message.conversationId = conversationId;
    message.senderClientId = account.clientId;
    message.senderName = backend.store().clients.value(account.clientId).name;
    message.content = content;
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.readByAgents.insert(account.agentId);
    backend.store().messages.insert(message.id, message);
    return message.id;
}

void seedLongHistory(FakeBackend &backend, const SimulatorAccount &account, qint64 conversationId) {
    // Enough messages for a few pages of history.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
    QList<qint64> ids;
    for (int i = 1; i <= 60; ++i) {
        const bool fromAgent = i % 2 == 1;
        const QString text = fromAgent ? QStringLiteral("Update %1 from the team: all systems running.").arg(i)
                                       : QStringLiteral("Thanks, noted (%1).").arg(i);
        const qint64 id = fromAgent ? backend.addAgentMessage(conversationId, account.agentId, text)
                                    : clientMessage(backend, account, conversationId, text);
        backdate(backend, id, start.addSecs(i * 600));
        ids.append(id);
    }
    FakeMessage &agentMessage = backend.store().messages[ids.at(56)];
    agentMessage.reactions[QStringLiteral("👍")].append(FakeReactor{
        std::nullopt, account.clientId, backend.store().clients.value(account.clientId).name, agentMessage.createdAt});
    agentMessage.readByClients.insert(account.clientId);
    const qint64 reply = clientMessage(backend, account, conversationId, QStringLiteral("Could you send the report?"));
    backend.store().messages[reply].replyToMessageId = ids.at(58);
    backdate(backend, reply, start.addSecs(61 * 600));
}

QString sixDigitCode() {
    return QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
}

}  // namespace

SimulatorAccount seedSimulator(FakeBackend &backend, const QString &email, const QString &password) {
    SimulatorAccount account;
    account.email = email;
    account.password = password;
    account.clientId = backend.addClient(QStringLiteral("Alex Morgan"), email, password);
    account.agentId = backend.addAgent(QStringLiteral("Sam (Support)"));
    const qint64 billingAgent = backend.addAgent(QStringLiteral("Robin (Billing)"));
    account.agentIds = {account.agentId, billingAgent};

    const qint64 support = backend.addConversation(QStringLiteral("Support"), {account.clientId}, {account.agentId});
    seedLongHistory(backend, account, support);

    // Older than the support history, so the conversation with the most to read comes first.
    const QDateTime billingDay = QDateTime::currentDateTimeUtc().addDays(-4);
    const qint64 billing = backend.addConversation(QStringLiteral("Billing"), {account.clientId}, {billingAgent});
    const qint64 invoice =
        backend.addAgentMessage(billing, billingAgent, QStringLiteral("Here is your invoice for this month."));
    backdate(backend, invoice, billingDay);
    FakeStoredFile file{QStringLiteral("invoice.txt"), "text/plain", "Invoice 2026-12\nTotal: 0.00\n"};
    backend.store().files.insert(QStringLiteral("invoice.txt"), file);
    AgentMedia::addTo(backend.store().messages[invoice],
                      QJsonObject{{QStringLiteral("name"), file.name},
                                  {QStringLiteral("size"), file.bytes.size()},
                                  {QStringLiteral("type"), QStringLiteral("document")},
                                  {QStringLiteral("fileUrl"), backend.origin() + QStringLiteral("/files/invoice.txt")},
                                  {QStringLiteral("url"), backend.origin() + QStringLiteral("/files/invoice.txt")},
                                  {QStringLiteral("mimeType"), QStringLiteral("text/plain")},
                                  {QStringLiteral("uploadName"), file.name}},
                      QStringLiteral("Here is your invoice for this month."));
    const qint64 edited = clientMessage(backend, account, billing, QStringLiteral("Thank you, received it."));
    FakeMessage &editedMessage = backend.store().messages[edited];
    editedMessage.readByAgents = {billingAgent};
    editedMessage.createdAt = billingDay.addSecs(300);
    editedMessage.isEdited = true;
    editedMessage.editedAt = billingDay.addSecs(420);
    editedMessage.reactions[QStringLiteral("❤️")].append(
        FakeReactor{billingAgent, std::nullopt, backend.store().agentName(billingAgent), billingDay.addSecs(600)});

    account.invitedEmail = QStringLiteral("new@velmora.test");
    account.activationCode = sixDigitCode();
    const qint64 invited = backend.addClient(QStringLiteral("Jamie Rivera"), account.invitedEmail, QString(), false);
    FakeClient &invitedClient = backend.store().clients[invited];
    invitedClient.activationCode = account.activationCode;
    invitedClient.verificationCode = sixDigitCode();
    return account;
}
