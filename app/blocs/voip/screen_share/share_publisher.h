#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

#include "blocs/voip/screen_share/screen_share_tier.h"
#include "blocs/voip/voip_ports.h"
#include "relvane/stats/network_quality.h"
#include "relvane/webrtc/webrtc_types.h"

// The VideoRoom publisher handle of one screen share: the capture of the picked source,
// the sender's encoding, the publisher join, the offers and the remote descriptions, and
// the measurements of what it sends. One per share; never reused after `dispose`.
class SharePublisher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the picker over `context` and captures the chosen source. False when the user
    // cancelled; capture failures are thrown.
    virtual QCoro::Task<bool> capture(QObject *context) = 0;
    // The source being captured (after a successful capture).
    virtual std::optional<SharedSource> source() const = 0;
    // Caps the sender at the tier: "h" at the tier's bitrate and frame rate, "m" and "l" off.
    virtual QCoro::Task<void> applyEncoding(ScreenShareTier tier) = 0;
    virtual QCoro::Task<void> join(QString room, QString display, QString pin) = 0;
    // An offer without audio reception and the configure that carries it.
    virtual QCoro::Task<void> offerAndConfigure() = 0;
    virtual bool hasPeerConnection() const = 0;
    virtual relvane::SignalingState signalingState() const = 0;
    virtual QCoro::Task<void> applyRemoteJsep(relvane::SessionDescription jsep) = 0;
    // Starts (or restarts) the outbound video measurement; samples arrive on `qualitySample`.
    virtual void startQualityWatch() = 0;
    virtual void stopQualityWatch() = 0;
    // The loss and round-trip time the gateway's latest receiver report gives.
    virtual QCoro::Task<ScreenQualitySample> congestion() = 0;
    // Leaves the room ("leave"), releasing the capture unless `disposeStream` is false.
    virtual QCoro::Task<void> hangup(bool disposeStream) = 0;
    // Ends the capture at once (the teardown's first step, before anything waits).
    virtual void stopCapture() = 0;
    virtual QCoro::Task<void> dispose(bool stopTracks) = 0;

Q_SIGNALS:
    // A VideoRoom event: whether it is the join's acceptance, and its description if any.
    void roomEvent(bool joined, const std::optional<relvane::SessionDescription> &jsep);
    void renegotiationNeeded(bool needed);
    void qualitySample(const relvane::NetworkQualitySnapshot &snapshot);
    void qualityError(const QString &message);
};
