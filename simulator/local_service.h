#pragma once

#include "agent_call.h"
#include "fake_backend.h"
#include "fake_realtime_server.h"
#include "scripted_agent.h"
#include "simulator_seed.h"

#include <QObject>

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

private:
    void placeCall(qint64 conversationId, qint64 clientId);

    Options options_;
    FakeBackend backend_;
    FakeRealtimeServer realtime_;
    SimulatorAccount account_;
    std::unique_ptr<ScriptedAgent> agent_;
    std::unique_ptr<AgentCall> call_;  // one call at a time
    QString realtimeToken_;
    QString error_;
};
