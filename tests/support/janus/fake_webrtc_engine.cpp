#include "fake_webrtc_engine.h"

#include <stdexcept>

namespace relvane::testing {

QCoro::Task<SessionDescription> FakePeerConnection::createOffer(OfferOptions options) {
    offers.append(options);
    co_return SessionDescription{QStringLiteral("v=0\r\na=ice-ufrag:secretufrag\r\na=ice-pwd:secretpwd\r\n"),
                                 QStringLiteral("offer")};
}

QCoro::Task<SessionDescription> FakePeerConnection::createAnswer() {
    if (answerFailures > 0) {
        --answerFailures;
        throw std::runtime_error("answer failed");
    }
    co_return SessionDescription{QStringLiteral("v=0\r\nfake answer\r\n"), QStringLiteral("answer")};
}

QCoro::Task<void> FakePeerConnection::setLocalDescription(SessionDescription description) {
    local = description;
    signaling = description.type == QLatin1String("offer") ? SignalingState::HaveLocalOffer : SignalingState::Stable;
    co_return;
}

QCoro::Task<void> FakePeerConnection::setRemoteDescription(SessionDescription description) {
    remote = description;
    signaling = description.type == QLatin1String("offer") ? SignalingState::HaveRemoteOffer : SignalingState::Stable;
    co_return;
}

QCoro::Task<void> FakePeerConnection::addIceCandidate(IceCandidate candidate) {
    remoteCandidates.append(candidate);
    co_return;
}

RtpSender *FakePeerConnection::addTrack(MediaStreamTrackPtr track, MediaStreamPtr) {
    return addTransceiver(std::move(track), TransceiverDirection::SendRecv, {})->sender();
}

RtpTransceiver *FakePeerConnection::addTransceiver(MediaStreamTrackPtr track, TransceiverDirection direction,
                                                   QList<RtpEncoding> sendEncodings) {
    const QString kind = track->kind();
    auto *sender = new FakeSender(std::move(track), this);
    auto *t = new FakeTransceiver(kind, direction, sender, this);
    t->encodings = std::move(sendEncodings);
    t->mid_ = QString::number(transceiverList.size());
    transceiverList.append(t);
    return t;
}

RtpTransceiver *FakePeerConnection::addTransceiver(const QString &kind, TransceiverDirection direction) {
    auto *t = new FakeTransceiver(kind, direction, nullptr, this);
    t->mid_ = QString::number(transceiverList.size());
    transceiverList.append(t);
    return t;
}

QList<RtpTransceiver *> FakePeerConnection::transceivers() const {
    QList<RtpTransceiver *> out;
    for (FakeTransceiver *t : transceiverList) {
        out.append(t);
    }
    return out;
}

DataChannel *FakePeerConnection::createDataChannel(const QString &label, const DataChannelInit &init) {
    auto *c = new FakeDataChannel(label, init, this);
    channels.append(c);
    return c;
}

QCoro::Task<QList<StatsReport>> FakePeerConnection::getStats() {
    ++statsCalls;
    QList<StatsReport> copy = stats;
    co_return copy;
}

PeerConnection *FakeWebRtcEngine::createPeerConnection(const PeerConnectionConfiguration &configuration,
                                                       QObject *parent) {
    configurations.append(configuration);
    auto *pc = new FakePeerConnection(parent);
    created.append(pc);
    return pc;
}

}  // namespace relvane::testing
