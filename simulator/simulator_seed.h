#pragma once

#include <QList>
#include <QString>

class FakeBackend;

// The account and conversations a new user finds in the simulator.
struct SimulatorAccount {
    qint64 clientId = 0;
    qint64 agentId = 0;      // the support agent, who also greets new accounts
    QList<qint64> agentIds;  // every agent, the support agent first
    QString email;
    QString password;
    // An invited client who has not registered yet: registration takes this code.
    QString invitedEmail;
    QString activationCode;
};

// Seeds one client, two agents and a conversation with each, named apart by their
// agents: several pages of text with a reply and a reaction, and an older one with a
// file, an edited message and a reaction; and one invited client with a fresh
// activation code (and verification code) for trying registration.
SimulatorAccount seedSimulator(FakeBackend &backend, const QString &email, const QString &password);
