/*
 * Implements the share publisher over one VideoRoom plugin handle and the gateway client. attach
 * creates it on the call's session, and the constructor turns the handle's typed events into
 * roomEvent and forwards renegotiation requests. capture installs a chooser wrapper on the client
 * so the picked source is recorded, then asks the handle to capture with screen constraints and
 * the top tier's layers; applyEncoding later rewrites each sender's layers per tier. congestion
 * reads the receiver report from the peer connection's stats, and hangup, stopCapture and dispose
 * end the handle's media.
 */
#include "blocs/voip/screen_share/video_room_share_publisher.h"

#include <stdexcept>

#include "relvane/events/videoroom_events.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/janus_transport.h"
#include "relvane/webrtc/peer_connection.h"

using namespace relvane;

namespace {

using Picked = std::shared_ptr<std::optional<DesktopSource>>;

// Asks the application's picker and remembers its answer for the capture that follows.
QCoro::Task<std::optional<DesktopSource>> pickAndRemember(ScreenSourceChooser chooser, Picked picked,
                                                          QObject *context) {
    // The shared optional is written before this task returns, so capture can read the choice once
    // initializeMediaDevices completes; an empty answer is how a cancel shows.
    std::optional<DesktopSource> source = co_await chooser(context);
    *picked = source;
    co_return source;
}

// Every layer gets one temporal layer at low priority; only rid, activity, cap, frame rate and
// downscale vary between them.
RtpEncoding layer(const QString &rid, bool active, int maxBitrate, std::optional<double> maxFramerate, double scale) {
    RtpEncoding e;
    e.rid = rid;
    e.active = active;
    e.maxBitrate = maxBitrate;
    e.maxFramerate = maxFramerate;
    e.scaleResolutionDownBy = scale;
    e.numTemporalLayers = 1;
    e.priority = QStringLiteral("low");
    return e;
}

}  // namespace

QCoro::Task<SharePublisher *> VideoRoomSharePublisher::attach(JanusSession *session, JanusClient *client,
                                                              ScreenSourceChooser chooser, SourceDescriber describe) {
    // Checked before any await, so the task fails without attaching anything.
    if (session == nullptr || client == nullptr) {
        throw std::runtime_error("the call has no gateway session");
    }
    JanusVideoRoomPlugin *handle = co_await session->attach<JanusVideoRoomPlugin>();
    // The publisher is created without a parent, so it lives until whoever receives it deletes it.
    SharePublisher *publisher = new VideoRoomSharePublisher(handle, client, std::move(chooser), std::move(describe));
    co_return publisher;
}

VideoRoomSharePublisher::VideoRoomSharePublisher(JanusVideoRoomPlugin *handle, JanusClient *client,
                                                 ScreenSourceChooser chooser, SourceDescriber describe, QObject *parent)
    : SharePublisher(parent),
      handle_(handle),
      client_(client),
      chooser_(std::move(chooser)),
      describe_(std::move(describe)) {
    // Every event is forwarded with its jsep, if any; it counts as the join acceptance only when
    // its data parses as a VideoRoomJoinedEvent.
    connect(handle, &JanusPlugin::typedEvents, this, [this](const TypedEvent &event) {
        const bool joined = event.dataAs<VideoRoomJoinedEvent>() != nullptr;
        Q_EMIT roomEvent(joined, event.jsep);
    });
    connect(handle, &JanusPlugin::renegotiationRequests, this, &SharePublisher::renegotiationNeeded);
}

JanusVideoRoomPlugin *VideoRoomSharePublisher::handle() const {
    return handle_.data();
}

VideoRoomSharePublisher::~VideoRoomSharePublisher() {
    stopQualityWatch();
}

QJsonObject VideoRoomSharePublisher::captureConstraints() {
    // The screen is captured at no less than 1280 by 720 and between 30 and 60 frames per second,
    // with no audio track.
    const QJsonObject mandatory{{QStringLiteral("minWidth"), QStringLiteral("1280")},
                                {QStringLiteral("minHeight"), QStringLiteral("720")},
                                {QStringLiteral("minFrameRate"), QStringLiteral("30")},
                                {QStringLiteral("maxFrameRate"), QStringLiteral("60")}};
    return {{QStringLiteral("audio"), false},
            {QStringLiteral("video"), QJsonObject{{QStringLiteral("mandatory"), mandatory}}}};
}

QList<RtpEncoding> VideoRoomSharePublisher::encodingsFor(ScreenShareTier tier) {
    const ScreenShareTierSpec &spec = tierSpec(tier);
    // Only "h" sends; "m" and "l" are described at half and quarter size but inactive, so the
    // sender carries one full-size stream capped by the tier.
    return {layer(QStringLiteral("h"), true, spec.maxBitrate, spec.maxFramerate, 1.0),
            layer(QStringLiteral("m"), false, 1'000'000, std::nullopt, 2.0),
            layer(QStringLiteral("l"), false, 400'000, std::nullopt, 4.0)};
}

QCoro::Task<bool> VideoRoomSharePublisher::capture(QObject *context) {
    // The picker await can outlive this object, so members are touched after it only once self is
    // checked.
    QPointer<VideoRoomSharePublisher> self(this);
    if (!handle_ || !client_) {
        throw std::runtime_error("the VideoRoom handle is gone");
    }
    if (!chooser_) {
        throw std::runtime_error("no screen-source picker is available");
    }
    auto picked = std::make_shared<std::optional<DesktopSource>>();
    const ScreenSourceChooser chooser = chooser_;
    // The chooser is captured by value, so the wrapper installed on the client does not reach into
    // this object.
    client_->setScreenSourceChooser([chooser, picked](QObject *ctx) { return pickAndRemember(chooser, picked, ctx); });
    // Every layer starts at the top tier's cap; the first apply sets the frame rate.
    QList<RtpEncoding> encodings = encodingsFor(ScreenShareTier::t1Ultra);
    for (RtpEncoding &e : encodings) {
        e.maxFramerate.reset();
    }
    const MediaStreamPtr stream =
        co_await handle_->initializeMediaDevices(captureConstraints(), true, context, encodings);
    if (!self) {
        co_return false;
    }
    // A cancel is checked before the stream, so a cancelled pick returns false rather than
    // throwing; a pick that yields no video track throws.
    if (!*picked) {
        co_return false;  // cancelled
    }
    if (!stream || stream->getVideoTracks().isEmpty()) {
        throw std::runtime_error("the screen could not be captured");
    }
    // Without a describer, or for an id it does not know, source_ stays empty even though capture
    // succeeded.
    source_ = describe_ ? describe_(**picked) : std::nullopt;
    co_return true;
}

QCoro::Task<void> VideoRoomSharePublisher::applyEncoding(ScreenShareTier tier) {
    PeerConnection *pc = handle_ ? handle_->peerConnection() : nullptr;
    // Before the peer connection exists there is nothing to cap, so this returns quietly; the
    // encodings given at capture cover the start.
    if (pc == nullptr) {
        co_return;
    }
    const QList<RtpSender *> senders = pc->senders();
    // Senders are updated one after another; a failing setParameters stops the loop and propagates
    // to the caller.
    for (RtpSender *sender : senders) {
        co_await sender->setParameters(parametersFor(sender->parameters(), tier));
    }
}

RtpParameters VideoRoomSharePublisher::parametersFor(RtpParameters parameters, ScreenShareTier tier) {
    const ScreenShareTierSpec &spec = tierSpec(tier);
    // Under pressure the sender keeps the frame rate and lowers resolution; the codec list is
    // fixed to VP8.
    parameters.degradationPreference = QStringLiteral("maintain-framerate");
    parameters.codecs = {QStringLiteral("vp8")};
    // A sender without layers gets the full set; otherwise its layers are edited in place, keeping
    // their rids. Any layer that is not "m" or "l", one without a rid included, becomes the
    // sending one: at t5MidLow it sends full size at 800,000 bps and 60 fps.
    if (parameters.encodings.isEmpty()) {
        parameters.encodings = encodingsFor(tier);
        return parameters;
    }
    for (RtpEncoding &e : parameters.encodings) {
        if (e.rid == QLatin1String("m") || e.rid == QLatin1String("l")) {
            e.active = false;
        } else {
            e.active = true;
            e.maxBitrate = spec.maxBitrate;
            e.maxFramerate = spec.maxFramerate;
            e.scaleResolutionDownBy = 1.0;
        }
    }
    return parameters;
}

QCoro::Task<void> VideoRoomSharePublisher::join(QString room, QString display, QString pin) {
    if (!handle_) {
        throw std::runtime_error("the VideoRoom handle is gone");
    }
    co_await handle_->joinPublisher(room, display, pin);
}

QCoro::Task<void> VideoRoomSharePublisher::offerAndConfigure() {
    // A local guard, rechecked after createOffer, because the handle can vanish while the offer is
    // built.
    QPointer<JanusVideoRoomPlugin> handle = handle_;
    if (!handle) {
        co_return;
    }
    const SessionDescription offer = co_await handle->createOffer(false);
    if (handle) {
        co_await handle->configure(offer);
    }
}

bool VideoRoomSharePublisher::hasPeerConnection() const {
    return handle_ && handle_->peerConnection() != nullptr;
}

SignalingState VideoRoomSharePublisher::signalingState() const {
    PeerConnection *pc = handle_ ? handle_->peerConnection() : nullptr;
    // Without a handle or peer connection the state reads as Closed.
    return pc ? pc->signalingState() : SignalingState::Closed;
}

QCoro::Task<void> VideoRoomSharePublisher::applyRemoteJsep(SessionDescription jsep) {
    if (handle_) {
        co_await handle_->handleRemoteJsep(jsep);
    }
}

void VideoRoomSharePublisher::startQualityWatch() {
    // Restarting drops the old watcher first, so at most one watcher feeds qualitySample.
    stopQualityWatch();
    if (!handle_) {
        return;
    }
    // Outbound video is sampled every three seconds with the screen-share thresholds; if no
    // watcher is returned, no samples arrive.
    watcher_ = handle_->watchNetworkQuality(RtpStreamDirection::outbound, QStringLiteral("video"), Millis(3000),
                                            NetworkQualityThresholds::screenShare());
    if (watcher_) {
        connect(watcher_, &NetworkQualityWatcher::snapshot, this, &SharePublisher::qualitySample);
        connect(watcher_, &NetworkQualityWatcher::error, this, &SharePublisher::qualityError);
    }
}

void VideoRoomSharePublisher::stopQualityWatch() {
    if (watcher_) {
        // Disconnecting before deleteLater keeps snapshots produced while deletion is pending from
        // reaching qualitySample.
        watcher_->disconnect(this);
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
}

QCoro::Task<ScreenQualitySample> VideoRoomSharePublisher::congestion() {
    ScreenQualitySample sample;
    QPointer<PeerConnection> pc = handle_ ? handle_->peerConnection() : nullptr;
    if (!pc) {
        co_return sample;
    }
    const QList<StatsReport> reports = co_await pc->getStats();
    for (const StatsReport &r : reports) {
        // Only the first remote-inbound-rtp report is read. fractionLost is taken as is, and
        // roundTripTime turns from seconds into milliseconds (0.12 becomes 120); a zero or missing
        // round trip stays empty, so it adds no window.
        if (r.type != QLatin1String("remote-inbound-rtp")) {
            continue;
        }
        const QVariant loss = r.values.value(QStringLiteral("fractionLost"));
        const QVariant rtt = r.values.value(QStringLiteral("roundTripTime"));
        if (loss.isValid()) {
            sample.lossFraction = loss.toDouble();
        }
        if (rtt.isValid() && rtt.toDouble() > 0) {
            sample.roundTripMs = rtt.toDouble() * 1000.0;
        }
        break;  // the share's connection carries one video stream
    }
    co_return sample;
}

QCoro::Task<void> VideoRoomSharePublisher::hangup(bool disposeStream) {
    if (handle_) {
        co_await handle_->hangup(disposeStream);
    }
}

void VideoRoomSharePublisher::stopCapture() {
    // Stops every local track at once without waiting on the gateway; with no local stream it does
    // nothing.
    if (handle_ && handle_->webRTCHandle().localStream) {
        for (const MediaStreamTrackPtr &track : handle_->webRTCHandle().localStream->getTracks()) {
            track->stop();
        }
    }
}

QCoro::Task<void> VideoRoomSharePublisher::dispose(bool stopTracks) {
    // The watcher is stopped even when the handle is already gone.
    stopQualityWatch();
    if (handle_) {
        co_await handle_->dispose(stopTracks, false);
    }
}
