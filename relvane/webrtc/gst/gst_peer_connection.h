#pragma once

#include <QHash>
#include <QList>

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "completion/completion.h"
#include "relvane/webrtc/gst/gst_bridge.h"
#include "relvane/webrtc/gst/gst_sender.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane::gst {

// Sinks for remote media; the product plays remote audio on the desktop's sound server.
struct PlayoutSettings {
    QString audioSink = QStringLiteral("autoaudiosink");
    QString videoSink = QStringLiteral("fakesink sync=false");
    // The receive jitter buffer, in milliseconds (webrtcbin's own default).
    int jitterLatencyMs = 200;
};

// What a webrtcbin promise carries back: which operation of which connection it answers.
struct PromiseReply {
    BridgePtr bridge;
    quint64 id;
};
using PromiseData = CallbackData<PromiseReply>;

// A peer connection on GStreamer's webrtcbin, one pipeline per connection.
class GstPeerConnection final : public PeerConnection {
    Q_OBJECT
public:
    GstPeerConnection(const PeerConnectionConfiguration &configuration, const IceSettings &ice, PlayoutSettings playout,
                      QObject *parent);
    ~GstPeerConnection() override;

    QCoro::Task<SessionDescription> createOffer(OfferOptions options) override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;

    RtpSender *addTrack(MediaStreamTrackPtr track, MediaStreamPtr stream) override;
    RtpTransceiver *addTransceiver(MediaStreamTrackPtr track, TransceiverDirection direction,
                                   QList<RtpEncoding> sendEncodings) override;
    RtpTransceiver *addTransceiver(const QString &kind, TransceiverDirection direction) override;
    QList<RtpTransceiver *> transceivers() const override;

    DataChannel *createDataChannel(const QString &label, const DataChannelInit &init) override;
    QCoro::Task<QList<StatsReport>> getStats() override;

    SignalingState signalingState() const override { return signaling_; }
    PeerConnectionState connectionState() const override { return connection_; }
    IceConnectionState iceConnectionState() const override { return ice_; }
    std::optional<SessionDescription> localDescription() const override { return local_; }
    std::optional<SessionDescription> remoteDescription() const override { return remote_; }

    void close() override;
    GstElement *webrtc() const { return webrtc_; }
    // Whether the connection has been up (ICE and DTLS) at least once: from then on webrtcbin
    // no longer holds back what its senders push.
    bool hasConnected() const { return hasConnected_; }
    // Writes the pipeline graph to GST_DEBUG_DUMP_DOT_DIR, when set, after an error.
    void dumpGraph(const char *name) const;

private:
    using Reply = std::function<void(GstPromise *)>;
    // Runs `emit` with a promise whose reply is handed to `reply` on the Qt thread.
    void withPromise(const std::function<void(GstPromise *)> &emit, Reply reply);
    QCoro::Task<SessionDescription> createDescription(const char *signal, const char *field);
    QCoro::Task<void> setDescription(const char *signal, SessionDescription description);
    RtpTransceiver *addSending(MediaStreamTrackPtr track, TransceiverDirection direction, QList<RtpEncoding> encodings);
    void connectSignals();
    void failPending();
    void onRemotePad(GstPad *pad);
    void ensureReceiving(const QString &kind);
    std::optional<QString> midOfLine(int mline) const;
    std::optional<int> lineOfMid(const QString &mid) const;
    // Once connected and the remote side has said it has no more candidates, ends the ICE
    // agent's checks (its timer would otherwise tick every 20 ms for seconds).
    void concludeIceWhenDone();

    static void onNegotiationNeeded(GstElement *, gpointer data);
    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data);
    static void onNotify(GObject *, GParamSpec *spec, gpointer data);
    static void onPadAdded(GstElement *, GstPad *pad, gpointer data);
    static void onDataChannel(GstElement *, GObject *channel, gpointer data);
    static void onPromise(GstPromise *promise, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer data);

    BridgePtr bridge_;
    PlayoutSettings playout_;
    GstElement *pipeline_ = nullptr;
    GstElement *webrtc_ = nullptr;
    QList<GstTransceiver *> transceivers_;
    SignalingState signaling_ = SignalingState::Stable;
    PeerConnectionState connection_ = PeerConnectionState::New;
    IceConnectionState ice_ = IceConnectionState::New;
    std::optional<SessionDescription> local_;
    std::optional<SessionDescription> remote_;
    bool closed_ = false;
    bool gatheringReported_ = false;
    bool remoteCandidatesDone_ = false;
    bool hasConnected_ = false;
    quint64 nextPromise_ = 0;
    QHash<quint64, Reply> promises_;
    friend class GstSender;
};

}  // namespace relvane::gst
