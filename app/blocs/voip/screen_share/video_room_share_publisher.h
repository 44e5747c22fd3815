#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "blocs/voip/screen_share/share_publisher.h"
#include "relvane/webrtc/media.h"

namespace relvane {
class JanusClient;
class JanusSession;
class JanusVideoRoomPlugin;
class NetworkQualityWatcher;
}  // namespace relvane

// The share's publisher on the gateway's VideoRoom, over one handle attached on the call's
// session. The picker is the gateway client's screen-source chooser; the chosen source is
// remembered so that the agent's coordinates can be mapped onto it.
class VideoRoomSharePublisher : public SharePublisher {
    Q_OBJECT
public:
    // What a picked desktop source shows on the X display; nothing for an unknown id.
    using SourceDescriber = std::function<std::optional<SharedSource>(const relvane::DesktopSource &)>;

    // Attaches a VideoRoom handle on `session`; throws when the gateway refuses it.
    static QCoro::Task<SharePublisher *> attach(relvane::JanusSession *session, relvane::JanusClient *client,
                                                relvane::ScreenSourceChooser chooser, SourceDescriber describe);

    VideoRoomSharePublisher(relvane::JanusVideoRoomPlugin *handle, relvane::JanusClient *client,
                            relvane::ScreenSourceChooser chooser, SourceDescriber describe, QObject *parent = nullptr);
    ~VideoRoomSharePublisher() override;

    QCoro::Task<bool> capture(QObject *context) override;
    std::optional<SharedSource> source() const override { return source_; }
    QCoro::Task<void> applyEncoding(ScreenShareTier tier) override;
    QCoro::Task<void> join(QString room, QString display, QString pin) override;
    QCoro::Task<void> offerAndConfigure() override;
    bool hasPeerConnection() const override;
    relvane::SignalingState signalingState() const override;
    QCoro::Task<void> applyRemoteJsep(relvane::SessionDescription jsep) override;
    void startQualityWatch() override;
    void stopQualityWatch() override;
    QCoro::Task<ScreenQualitySample> congestion() override;
    QCoro::Task<void> hangup(bool disposeStream) override;
    void stopCapture() override;
    QCoro::Task<void> dispose(bool stopTracks) override;

    relvane::JanusVideoRoomPlugin *handle() const;

    // The send layers of a new sender at `tier`: "h" at the tier's values, "m" and "l" off.
    static QList<relvane::RtpEncoding> encodingsFor(ScreenShareTier tier);
    // A sender's parameters capped at `tier`: without layers it gets the three, else "m" and
    // "l" turn off and every other layer sends at full size with the tier's values.
    static relvane::RtpParameters parametersFor(relvane::RtpParameters parameters, ScreenShareTier tier);
    // The capture constraints of a share.
    static QJsonObject captureConstraints();

private:
    QPointer<relvane::JanusVideoRoomPlugin> handle_;
    QPointer<relvane::JanusClient> client_;
    relvane::ScreenSourceChooser chooser_;
    SourceDescriber describe_;
    std::optional<SharedSource> source_;
    QPointer<relvane::NetworkQualityWatcher> watcher_;
};
