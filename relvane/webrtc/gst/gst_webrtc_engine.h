#pragma once

#include <QStringList>

#include "relvane/webrtc/gst/gst_peer_connection.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane::gst {

// The WebRTC engine on GStreamer: webrtcbin peer connections, capture from the configured
// sources, remote media played on the configured sinks.
class GstWebRtcEngine final : public WebRtcEngine {
public:
    explicit GstWebRtcEngine(IceSettings ice = {}, PlayoutSettings playout = {}, CaptureSettings capture = {});

    PeerConnection *createPeerConnection(const PeerConnectionConfiguration &configuration, QObject *parent) override;
    MediaDevices &mediaDevices() override { return devices_; }
    IceSettings &iceSettings() { return ice_; }
    PlayoutSettings &playoutSettings() { return playout_; }

    // GStreamer elements the engine needs that are not installed (empty when all are).
    static QStringList missingElements();

private:
    IceSettings ice_;
    PlayoutSettings playout_;
    MediaDevices devices_;
};

}  // namespace relvane::gst
