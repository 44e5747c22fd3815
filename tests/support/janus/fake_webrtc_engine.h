#pragma once

#include <QList>
#include <QPointer>

#include "relvane/webrtc/peer_connection.h"

namespace relvane::testing {

class FakeDataChannel final : public DataChannel {
    Q_OBJECT
public:
    FakeDataChannel(QString label, DataChannelInit init, QObject *parent)
        : DataChannel(parent), label_(std::move(label)), init_(std::move(init)) {}
    QString label() const override { return label_; }
    DataChannelState state() const override { return state_; }
    void send(const QString &text) override { sent.append(text); }
    void close() override { setState(DataChannelState::Closed); }

    void setState(DataChannelState state) {
        state_ = state;
        Q_EMIT stateChanged(state);
    }
    void receive(const QString &text) { Q_EMIT messageReceived(DataChannelMessage{false, text, {}}); }
    const DataChannelInit &init() const { return init_; }
    QStringList sent;

private:
    QString label_;
    DataChannelInit init_;
    DataChannelState state_ = DataChannelState::Connecting;
};

class FakeSender final : public RtpSender {
    Q_OBJECT
public:
    FakeSender(MediaStreamTrackPtr track, QObject *parent) : RtpSender(parent), track_(std::move(track)) {}
    MediaStreamTrackPtr track() const override { return track_; }
    QCoro::Task<void> replaceTrack(MediaStreamTrackPtr track) override {
        track_ = std::move(track);
        co_return;
    }
    RtpParameters parameters() const override { return parameters_; }
    QCoro::Task<void> setParameters(RtpParameters parameters) override {
        parameters_ = std::move(parameters);
        co_return;
    }

private:
    MediaStreamTrackPtr track_;
    RtpParameters parameters_;
};

class FakeTransceiver final : public RtpTransceiver {
    Q_OBJECT
public:
    FakeTransceiver(QString kind, TransceiverDirection direction, FakeSender *sender, QObject *parent)
        : RtpTransceiver(parent), kind_(std::move(kind)), direction_(direction), sender_(sender) {}
    QString kind() const override { return kind_; }
    std::optional<QString> mid() const override { return mid_; }
    TransceiverDirection direction() const override { return direction_; }
    void setDirection(TransceiverDirection direction) override { direction_ = direction; }
    RtpSender *sender() const override { return sender_; }
    QCoro::Task<void> stop() override {
        stopped = true;
        co_return;
    }
    bool stopped = false;
    std::optional<QString> mid_;
    QList<RtpEncoding> encodings;

private:
    QString kind_;
    TransceiverDirection direction_;
    FakeSender *sender_;
};

// A peer connection that records what the handle asks of it and lets the test play the
// engine's notices.
class FakePeerConnection final : public PeerConnection {
    Q_OBJECT
public:
    explicit FakePeerConnection(QObject *parent) : PeerConnection(parent) {}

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
    SignalingState signalingState() const override { return signaling; }
    PeerConnectionState connectionState() const override { return connection; }
    IceConnectionState iceConnectionState() const override { return ice; }
    std::optional<SessionDescription> localDescription() const override { return local; }
    std::optional<SessionDescription> remoteDescription() const override { return remote; }
    void close() override { closed = true; }

    // What the handle did.
    QList<OfferOptions> offers;
    QList<IceCandidate> remoteCandidates;
    QList<FakeTransceiver *> transceiverList;
    QList<FakeDataChannel *> channels;
    std::optional<SessionDescription> local;
    std::optional<SessionDescription> remote;
    bool closed = false;
    int answerFailures = 0;  // createAnswer fails this many times first
    int statsCalls = 0;
    // What the engine reports.
    QList<StatsReport> stats;
    SignalingState signaling = SignalingState::Stable;
    PeerConnectionState connection = PeerConnectionState::New;
    IceConnectionState ice = IceConnectionState::New;

    void emitCandidate(const IceCandidate &c) { Q_EMIT iceCandidate(c); }
    void emitGatheringComplete() { Q_EMIT iceGatheringComplete(); }
    void emitTrack(const TrackEvent &e) { Q_EMIT track(e); }
    void emitRenegotiation() { Q_EMIT renegotiationNeeded(); }
};

class FakeWebRtcEngine final : public WebRtcEngine {
public:
    PeerConnection *createPeerConnection(const PeerConnectionConfiguration &configuration, QObject *parent) override;
    MediaDevices &mediaDevices() override { return devices_; }

    QList<QPointer<FakePeerConnection>> created;
    QList<PeerConnectionConfiguration> configurations;
    FakePeerConnection *last() const { return created.isEmpty() ? nullptr : created.last().data(); }

private:
    MediaDevices devices_{CaptureSettings{QStringLiteral("audiotestsrc is-live=true"),
                                          QStringLiteral("videotestsrc is-live=true"), QStringLiteral("ximagesrc %1"),
                                          QString()}};
};

}  // namespace relvane::testing
