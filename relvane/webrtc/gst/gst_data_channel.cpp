/*
 * Wraps one webrtcbin data channel as a DataChannel that lives on the Qt thread. The GLib signal
 * callbacks run on GStreamer threads. Each one copies the new state or the message there and posts
 * a closure through the bridge, and that closure applies it on the Qt thread through updateState
 * and messageReceived. The object holds its own reference to the channel and caches the ready
 * state in state_, which send and close consult. The destructor detaches the bridge before it
 * disconnects the handlers, so no posted closure reaches a destroyed object.
 */
#include "relvane/webrtc/gst/gst_data_channel.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

namespace relvane::gst {

GstDataChannel::GstDataChannel(GstWebRTCDataChannel *channel, QObject *parent)
    : DataChannel(parent), bridge_(Bridge::create(this)), channel_(channel) {
    gst_object_ref(channel_);
    auto connect = [this](const char *signal, GCallback callback) {
        // Each handler gets its own heap copy of the bridge reference, which GLib frees through
        // freeBridgeData when the handler is disconnected or the channel is finalized.
        g_signal_connect_data(channel_, signal, callback, bridgeData(bridge_), freeBridgeData, GConnectFlags(0));
    };
    connect("notify::ready-state", G_CALLBACK(onReadyState));
    connect("on-message-string", G_CALLBACK(onString));
    connect("on-message-data", G_CALLBACK(onData));
    // The channel may already be open by the time we listen.
    state_ = read(channel_);
}

GstDataChannel::~GstDataChannel() {
    // Detaching first drops any closure already queued, and a callback still running on a
    // GStreamer thread then posts into a detached bridge, which discards the closure.
    bridge_->detach();
    // Matching on the callback function removes the three handlers connected in the constructor
    // from this channel; GLib then frees each one's bridge data.
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&onReadyState), nullptr);
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&onString), nullptr);
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&onData), nullptr);
    // Releases the reference taken in the constructor.
    gst_object_unref(channel_);
}

// s starts at CONNECTING, and every value other than open, closing and closed maps to Connecting,
// so the result always names one of the four states.
DataChannelState GstDataChannel::read(GstWebRTCDataChannel *channel) {
    GstWebRTCDataChannelState s = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel, "ready-state", &s, nullptr);
    switch (s) {
        case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
            return DataChannelState::Open;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
            return DataChannelState::Closing;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED:
            return DataChannelState::Closed;
        default:
            return DataChannelState::Connecting;
    }
}

QString GstDataChannel::label() const {
    gchar *label = nullptr;
    g_object_get(channel_, "label", &label, nullptr);
    QString out = QString::fromUtf8(label);
    g_free(label);
    return out;
}

void GstDataChannel::send(const QString &text) {
    // Text sent before the cached state is Open is dropped, not queued; the string goes out as a
    // NUL-terminated UTF-8 buffer.
    if (state_ != DataChannelState::Open) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    WebRtcLibraries::instance().dataChannelSendString(channel_, bytes.constData());
}

void GstDataChannel::close() {
    // A repeated close is a no-op; the change to Closing or Closed arrives later through the
    // ready-state notification.
    if (state_ == DataChannelState::Closed || state_ == DataChannelState::Closing) {
        return;
    }
    WebRtcLibraries::instance().dataChannelClose(channel_);
}

void GstDataChannel::updateState(DataChannelState state) {
    // stateChanged fires only on a real change: every incoming message calls updateState(Open),
    // but only the first one after opening emits.
    if (state == state_) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged(state);
}

void GstDataChannel::onReadyState(GObject *object, GParamSpec *, gpointer data) {
    // The state is read here, on the notifying thread, so the closure carries a plain value and
    // does not touch the GStreamer object later.
    const DataChannelState state = read(WebRtcLibraries::instance().asDataChannel(object));
    bridgeOf(data).post<GstDataChannel>([state](GstDataChannel *channel) { channel->updateState(state); });
}

void GstDataChannel::onString(GObject *, gchar *text, gpointer data) {
    DataChannelMessage message;
    // The gchar buffer belongs to the signal emission, so the text is copied into a QString before
    // the closure is posted.
    message.text = QString::fromUtf8(text);
    bridgeOf(data).post<GstDataChannel>([message](GstDataChannel *channel) {
        // A message can overtake the open notice; the channel is open once it carries data.
        channel->updateState(DataChannelState::Open);
        Q_EMIT channel->messageReceived(message);
    });
}

void GstDataChannel::onData(GObject *, GBytes *bytes, gpointer data) {
    DataChannelMessage message;
    message.isBinary = true;
    // A null GBytes still yields a message, with isBinary set and an empty payload.
    if (bytes) {
        gsize size = 0;
        const auto *raw = static_cast<const char *>(g_bytes_get_data(bytes, &size));
        message.binary = QByteArray(raw, static_cast<qsizetype>(size));
    }
    bridgeOf(data).post<GstDataChannel>([message](GstDataChannel *channel) {
        channel->updateState(DataChannelState::Open);
        Q_EMIT channel->messageReceived(message);
    });
}

}  // namespace relvane::gst
