#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/janus_transport.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"

namespace calls_test {

// The agent's side of a call on the real gateway: its own session, the call's AudioBridge
// room (created with the "client" and "agent" groups and the call's PIN), a tone for a
// voice and a file that records what it hears.
class GatewayAgent {
public:
    GatewayAgent(const QString &url, const QString &clientIp, int toneHz, const QString &pcmPath);
    ~GatewayAgent();

    bool open();
    bool createRoom(const QString &room, const QString &pin);
    // Joins as "Agent" in the group "agent" and negotiates; true once the answer is applied.
    bool join(const QString &room, const QString &pin);
    // The display names in the room, as the gateway lists them.
    QStringList participants(const QString &room);
    void hangUp();
    relvane::JanusAudioBridgePlugin *handle() const { return handle_; }

private:
    QCoro::Task<void> negotiate();

    std::shared_ptr<relvane::gst::GstWebRtcEngine> engine_;
    std::unique_ptr<relvane::JanusClient> client_;
    relvane::JanusSession *session_ = nullptr;
    relvane::JanusAudioBridgePlugin *handle_ = nullptr;
    bool joined_ = false;
    bool answered_ = false;
};

}  // namespace calls_test
