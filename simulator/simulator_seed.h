#pragma once

#include <QString>

class FakeBackend;

// The account and conversations a new user finds in the simulator.
struct SimulatorAccount {
    qint64 clientId = 0;
    qint64 agentId = 0;
    QString email;
    QString password;
    // An invited client who has not registered yet: registration takes this code.
    QString invitedEmail;
    QString activationCode;
};

// Seeds one client, one agent and a few conversations with history: several pages
// of text, a reply, an edited message, reactions and a file; and one invited client
// with a fresh activation code (and verification code) for trying registration.
SimulatorAccount seedSimulator(FakeBackend &backend, const QString &email, const QString &password);
