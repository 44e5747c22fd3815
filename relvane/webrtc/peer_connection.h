#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "relvane/webrtc/media.h"
#include "relvane/webrtc/webrtc_types.h"

namespace relvane {

// One layer of a sender's encoding.
struct RtpEncoding {
    QString rid;
    bool active = true;
    std::optional<int> maxBitrate;       // bits per second
    std::optional<double> maxFramerate;  // frames per second
    std::optional<double> scaleResolutionDownBy;
    int numTemporalLayers = 1;
    QString priority = QStringLiteral("low");
    bool operator==(const RtpEncoding &) const = default;
};

struct RtpParameters {
    QList<RtpEncoding> encodings;
    QString degradationPreference;  // "maintain-framerate", "balanced", ...
    QStringList codecs;             // codec names, such as "vp8"
};

// The sending side of one transceiver: its track, bitrate, frame rate and active controls.
class RtpSender : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MediaStreamTrackPtr track() const = 0;
    virtual QCoro::Task<void> replaceTrack(MediaStreamTrackPtr track) = 0;
    virtual RtpParameters parameters() const = 0;
    virtual QCoro::Task<void> setParameters(RtpParameters parameters) = 0;
};

class RtpTransceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString kind() const = 0;
    virtual std::optional<QString> mid() const = 0;
    virtual TransceiverDirection direction() const = 0;
    virtual void setDirection(TransceiverDirection direction) = 0;
    virtual RtpSender *sender() const = 0;
    virtual QCoro::Task<void> stop() = 0;
};

class DataChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString label() const = 0;
    virtual DataChannelState state() const = 0;
    virtual void send(const QString &text) = 0;
    virtual void close() = 0;

Q_SIGNALS:
    void stateChanged(relvane::DataChannelState state);
    void messageReceived(const relvane::DataChannelMessage &message);
};

// A remote track as the peer connection announces it.
struct TrackEvent {
    MediaStreamTrackPtr track;
    std::optional<QString> mid;  // the transceiver's mid
    QStringList streamIds;
};

// The WebRTC peer connection the gateway handles drive. All methods and signals live on the
// Qt thread of the object.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<SessionDescription> createOffer(OfferOptions options) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;

    // A send-and-receive transceiver for the track.
    virtual RtpSender *addTrack(MediaStreamTrackPtr track, MediaStreamPtr stream) = 0;
    virtual RtpTransceiver *addTransceiver(MediaStreamTrackPtr track, TransceiverDirection direction,
                                           QList<RtpEncoding> sendEncodings) = 0;
    // A transceiver without a local track (for receiving only).
    virtual RtpTransceiver *addTransceiver(const QString &kind, TransceiverDirection direction) = 0;
    virtual QList<RtpTransceiver *> transceivers() const = 0;
    QList<RtpSender *> senders() const;

    virtual DataChannel *createDataChannel(const QString &label, const DataChannelInit &init) = 0;
    virtual QCoro::Task<QList<StatsReport>> getStats() = 0;

    virtual SignalingState signalingState() const = 0;
    virtual PeerConnectionState connectionState() const = 0;
    virtual IceConnectionState iceConnectionState() const = 0;
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual std::optional<SessionDescription> remoteDescription() const = 0;

    virtual void close() = 0;

Q_SIGNALS:
    // A local candidate; `iceGatheringComplete` after the last one.
    void iceCandidate(const relvane::IceCandidate &candidate);
    void iceGatheringComplete();
    void track(const relvane::TrackEvent &event);
    void remoteTrackMuted(const relvane::MediaStreamTrackPtr &track, bool muted);
    void renegotiationNeeded();
    void signalingStateChanged(relvane::SignalingState state);
    void connectionStateChanged(relvane::PeerConnectionState state);
    void iceConnectionStateChanged(relvane::IceConnectionState state);
    // A channel that the other side opened.
    void dataChannel(relvane::DataChannel *channel);
};

// Network settings of the ICE agent. UPnP is always off.
struct IceSettings {
    // Addresses the agent may gather candidates on; empty means every interface.
    QStringList localAddresses;
    bool tcp = false;
};

// Where the peer connections come from: the GStreamer engine in use, a fake in unit tests.
class WebRtcEngine {
public:
    virtual ~WebRtcEngine() = default;
    virtual PeerConnection *createPeerConnection(const PeerConnectionConfiguration &configuration, QObject *parent) = 0;
    virtual MediaDevices &mediaDevices() = 0;
    // The engine behind the library's defaults: GStreamer webrtcbin.
    static std::shared_ptr<WebRtcEngine> createDefault(IceSettings ice = {});
};

}  // namespace relvane

Q_DECLARE_METATYPE(relvane::TrackEvent)
