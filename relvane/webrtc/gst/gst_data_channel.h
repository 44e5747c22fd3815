#pragma once

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "relvane/webrtc/gst/gst_bridge.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane::gst {

// A webrtcbin data channel; its notices come back to the Qt thread.
class GstDataChannel final : public DataChannel {
    Q_OBJECT
public:
    // Takes its own reference to `channel`.
    GstDataChannel(GstWebRTCDataChannel *channel, QObject *parent);
    ~GstDataChannel() override;

    QString label() const override;
    DataChannelState state() const override { return state_; }
    void send(const QString &text) override;
    void close() override;

private:
    static void onReadyState(GObject *, GParamSpec *, gpointer data);
    static void onString(GObject *, gchar *text, gpointer data);
    static void onData(GObject *, GBytes *bytes, gpointer data);
    void updateState(DataChannelState state);
    static DataChannelState read(GstWebRTCDataChannel *channel);

    BridgePtr bridge_;
    GstWebRTCDataChannel *channel_;
    DataChannelState state_ = DataChannelState::Connecting;
};

}  // namespace relvane::gst
