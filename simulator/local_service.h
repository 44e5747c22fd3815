#pragma once

#include "account_greeter.h"
#include "agent_call.h"
#include "agent_presence.h"
#include "fake_backend.h"
#include "fake_realtime_server.h"
#include "issued_secrets_record.h"
#include "scripted_agent.h"
#include "simulator_seed.h"

#include <QObject>

#include <map>
#include <memory>

// The whole local service: the backend REST API and the real-time server on
// loopback, wired as the service wires them (what the backend publishes reaches
// the conversation channels), seeded, with a scripted agent.
class LocalService : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 apiPort = 47800;   // 0: chosen by the OS
        quint16 realtimePort = 0;  // 0: chosen by the OS
        QString email = QStringLiteral("client@velmora.test");
        QString password = QStringLiteral("velmora-demo");
        ScriptedAgent::Timing agentTiming;
        // Where the real-time connection token is kept across restarts; empty: the
        // user's data folder of the simulator.
        QString dataDir;
        // The agent's calls; without a gateway address the agent says calls are off.
        AgentCall::Options call;
        // For tests: a file that receives every token, PIN and gateway token handed out
        // (IssuedSecretsRecord); empty: none is kept.
        QString secretsRecord;
    };

    explicit LocalService(Options options, QObject *parent = nullptr);

    // Listens on both ports; false (with the reason in errorString()) when a port is taken.
    bool start();
    QString errorString() const { return error_; }

    const SimulatorAccount &account() const { return account_; }
    QString apiUrl() const { return backend_.baseUrl(); }
    QString realtimeUrl() const { return realtime_.url().toString(); }
    FakeBackend &backend() { return backend_; }
    // The connection token every client gets for the real-time server.
    QString realtimeToken() const { return realtimeToken_; }

    bool callsAvailable() const { return !options_.call.gatewayUrl.isEmpty(); }

    // Opens the greeting conversation of each account that has none; the simulator calls
    // it after restoring accounts (new sign-ups get theirs as they happen).
    void greetNewAccounts() { greeter_->greetNewAccounts(); }

private:
    void placeCall(qint64 conversationId, qint64 clientId, qint64 agentId);

    Options options_;
    FakeBackend backend_;
    FakeRealtimeServer realtime_;
    SimulatorAccount account_;
    std::map<qint64, std::unique_ptr<ScriptedAgent>> agents_;  // by agent id
    std::unique_ptr<AgentPresence> presence_;
    std::unique_ptr<AccountGreeter> greeter_;
    std::unique_ptr<AgentCall> call_;  // one call at a time
    IssuedSecretsRecord secrets_;
    QString realtimeToken_;
    QString error_;
};
