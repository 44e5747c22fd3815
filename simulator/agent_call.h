#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "agent_ear.h"
#include "agent_voice.h"

#include <chrono>
#include <functional>
#include <memory>

class FakeBackend;

namespace relvane {
class JanusClient;
class JanusSession;
class JanusAudioBridgePlugin;
class JanusVideoRoomPlugin;
class JanusTextRoomPlugin;
namespace gst {
class GstWebRtcEngine;
}
}  // namespace relvane

// One call the scripted agent places, as the service and a person at it would: the call
// record and its rooms on the gateway, the "incoming_call" event, then (once the client
// accepts) the agent's voice, a request for remote control over the call's channel, the
// client's shared screen when it appears, a small pointer pattern and a harmless key once
// access is granted, and the hang-up. Every step is logged on the simulator's console.
class AgentCall : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString gatewayUrl;                               // the gateway's WebSocket address, also given to the client
        QString localIp;                                  // the address the agent's ICE gathers on; empty: any
        QString phrase;                                   // Ogg/Opus file the agent speaks; empty or unreadable: a tone
        std::chrono::milliseconds ringFor{60000};         // unanswered after this: "Not Answer"
        std::chrono::milliseconds askControlAfter{4000};  // talking before asking for control
        std::chrono::milliseconds consentWait{150000};    // how long the request stands
        std::chrono::milliseconds hangUpAfter{4000};      // after the pointer pattern or a refusal
    };

    AgentCall(FakeBackend &backend, Options options, qint64 conversationId, qint64 clientId, qint64 agentId,
              QObject *parent = nullptr);
    ~AgentCall() override;

    // Runs the whole call; finished() follows in every case.
    void start();
    QString callId() const { return callId_; }
    // Whether the client's shared screen reaches the agent.
    bool receivingScreen() const { return screenSubscribed_; }

Q_SIGNALS:
    void finished();
    // The call could not be placed (the gateway did not open its rooms).
    void failedToRing(qint64 conversationId);
    // A secret of this call was made: "call-pin" (the rooms' PIN) or "gateway-token" (the
    // record's token). For a test's record only, never for a log.
    void secretIssued(const QString &kind, const QString &value);

private:
    QCoro::Task<void> run();
    QCoro::Task<bool> openRooms();
    QCoro::Task<bool> joinVoice();
    void wireVoice();
    void wireScreenWatch();
    void wireControlChannel();
    QCoro::Task<void> watchScreen();
    QCoro::Task<bool> openControlChannel();
    QCoro::Task<void> movePointer();
    QCoro::Task<void> leave();
    // Waits until `done` holds, the call ends on the client's side, or the time is up.
    QCoro::Task<bool> waitFor(std::function<bool()> done, std::chrono::milliseconds limit);

    QString status() const;
    bool endedByClient() const;
    bool sawConsent(const QString &path) const;
    void publishOnCallChannel(const QString &status, const QJsonObject &extra = {});
    void announce();
    void say(const QString &line) const;
    void sendCommand(const QString &action, const QJsonObject &params);

    FakeBackend &backend_;
    Options options_;
    qint64 conversationId_;
    qint64 clientId_;
    qint64 agentId_;
    QString callId_;
    QString pin_;
    QString agentName_;
    std::shared_ptr<relvane::gst::GstWebRtcEngine> engine_;
    std::unique_ptr<relvane::JanusClient> client_;
    relvane::JanusSession *session_ = nullptr;
    relvane::JanusAudioBridgePlugin *voice_ = nullptr;
    relvane::JanusVideoRoomPlugin *screenWatch_ = nullptr;
    relvane::JanusVideoRoomPlugin *screen_ = nullptr;
    relvane::JanusTextRoomPlugin *control_ = nullptr;
    AgentVoice voiceFeed_;
    AgentEar ear_;
    bool voiceAnswered_ = false;
    bool screenSubscribed_ = false;
    bool controlJoined_ = false;
    bool running_ = false;
};
