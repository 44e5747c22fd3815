#pragma once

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

private:
    Options options_;
    FakeBackend backend_;
    FakeRealtimeServer realtime_;
    SimulatorAccount account_;
    std::unique_ptr<ScriptedAgent> agent_;
    QString realtimeToken_;
    QString error_;
};
