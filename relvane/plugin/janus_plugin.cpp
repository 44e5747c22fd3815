/*
 * Drives one gateway handle. init creates the peer connection, wires its signals and subscribes to
 * the transport. onTransportMessage keeps only messages whose sender is this handle and re-emits
 * them as handleMessages, which onCreate feeds through classifyPluginEvent into typedEvents or
 * typedEventsError. send and sendTrickle build gateway requests, the offer and answer methods
 * drive the peer connection, initializeMediaDevices attaches local media, and dispose tears
 * everything down. The disposed_ flag, once set, silences every signal handler and the media and
 * data-channel paths.
 */
#include "relvane/plugin/janus_plugin.h"

#include <limits>
#include <stdexcept>

#include "relvane/core/janus_logger.h"
#include "relvane/core/json_util.h"
#include "relvane/events/json_reader.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/janus_transport.h"

namespace relvane {
namespace {

JanusLogger &log() {
    return JanusLogger::instance();
}

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

JanusPlugin::JanusPlugin(JanusClient *context, PluginKind kind, JanusSession *session, JanusTransport *transport,
                         QObject *parent)
    : QObject(parent), context_(context), kind_(kind), session_(session), transport_(transport) {
    // The stats getter captures a QPointer rather than this, so once the plugin is destroyed it
    // yields nullptr instead of reaching a dead object.
    QPointer<JanusPlugin> self(this);
    mediaStats_ = std::make_shared<JanusStreamStats>(
        [self]() -> PeerConnection * { return self ? self->peerConnection() : nullptr; }, context->scheduler());
}

JanusSession *JanusPlugin::session() const {
    return session_.data();
}

JanusTransport *JanusPlugin::transport() const {
    return transport_.data();
}

JanusPlugin::~JanusPlugin() {
    // Drops the connection made by init; this does nothing if init never ran or dispose already
    // dropped it.
    QObject::disconnect(transportSubscription_);
}

// The token is added only when the client has one; otherwise the request goes out without the key.
void JanusPlugin::addToken(QJsonObject &request) const {
    if (context_->token()) {
        request.insert(QStringLiteral("token"), *context_->token());
    }
}

// With stringIds on, a room that is present but not a string, such as a number, is replaced by its
// jsonValueText form. A string, null or absent room is left unchanged.
QJsonObject JanusPlugin::withRoomAsText(QJsonObject body) const {
    const QJsonValue room = body.value(QStringLiteral("room"));
    if (context_->stringIds() && !room.isNull() && !room.isUndefined() && !room.isString()) {
        body.insert(QStringLiteral("room"), jsonValueText(room));
    }
    return body;
}

void JanusPlugin::init() {
    // A second call only logs, so the transport subscription below is made exactly once per
    // plugin.
    if (isPluginInitialized_) {
        log().info(QStringLiteral("Plugin already Initialized! skipping"));
        return;
    }
    isPluginInitialized_ = true;
    log().info(QStringLiteral("Plugin Initialized"));
    if (!webRTCHandle_.peerConnection) {
        PeerConnectionConfiguration config;
        config.iceServers = context_->iceServers();
        pcConfig_ = config;
        log().fine(QStringLiteral("peer connection configuration ") + redacted(config.toJson()));
        log().finest(QStringLiteral("webRTC stack intialized"));
        PeerConnection *pc = context_->engine().createPeerConnection(config, this);
        // Renegotiation is forwarded as renegotiationRequests(true), but only while the handle is
        // live.
        QObject::connect(pc, &PeerConnection::renegotiationNeeded, this, [this]() {
            if (!disposed_) {
                Q_EMIT renegotiationRequests(true);
            }
        });
        QObject::connect(pc, &PeerConnection::iceCandidate, this, &JanusPlugin::onLocalCandidate);
        QObject::connect(pc, &PeerConnection::iceGatheringComplete, this, [this]() {
            // The engine announces no end of candidates of its own; the gateway needs one.
            onLocalCandidate(IceCandidate{});
        });
        QObject::connect(pc, &PeerConnection::track, this, &JanusPlugin::onTrack);
        // A mute change is reported as a RemoteTrack with no stream, the track id as mid and
        // flowing set to the opposite of muted.
        QObject::connect(pc, &PeerConnection::remoteTrackMuted, this,
                         [this](const MediaStreamTrackPtr &track, bool muted) {
                             if (!disposed_) {
                                 Q_EMIT remoteTracks(RemoteTrack{nullptr, track, track->id(), !muted});
                             }
                         });
        QObject::connect(pc, &PeerConnection::dataChannel, this, &JanusPlugin::adoptDataChannel);
        // Held through a QPointer, so it reads as null once the connection object is deleted.
        webRTCHandle_.peerConnection = pc;
    }
    // One subscription per handle, kept across reconnects: the transport outlives its sockets.
    transportSubscription_ =
        QObject::connect(transport_, &JanusTransport::messageReceived, this, &JanusPlugin::onTransportMessage);
}

void JanusPlugin::onTransportMessage(const QJsonObject &message) {
    // Messages are ignored until the handle has an id, and ignored again after dispose.
    if (disposed_ || !handleId_) {
        return;
    }
    const std::optional<qint64> sender = jsonInteger(message.value(QStringLiteral("sender")));
    // Only messages whose "sender" equals this handle's id pass; a missing or non-integer sender
    // is dropped.
    if (!sender || *sender != *handleId_) {
        return;
    }
    const QJsonValue jsepValue = message.value(QStringLiteral("jsep"));
    // A message with a jsep object is emitted once with its description and returns early, so it
    // skips trickle handling. A non-string sdp or type becomes an empty string through toString.
    if (jsepValue.isObject()) {
        const QJsonObject j = jsepValue.toObject();
        Q_EMIT handleMessages(EventMessage{message, SessionDescription{j.value(QStringLiteral("sdp")).toString(),
                                                                       j.value(QStringLiteral("type")).toString()}});
        return;
    }
    if (message.value(QStringLiteral("janus")).toString() == QLatin1String("trickle")) {
        const QJsonObject c = message.value(QStringLiteral("candidate")).toObject();
        IceCandidate candidate;
        if (c.value(QStringLiteral("candidate")).isString()) {
            candidate.candidate = c.value(QStringLiteral("candidate")).toString();
        }
        if (c.value(QStringLiteral("sdpMid")).isString()) {
            candidate.sdpMid = c.value(QStringLiteral("sdpMid")).toString();
        }
        const QJsonValue lineValue = c.value(QStringLiteral("sdpMLineIndex"));
        const std::optional<qint64> line = jsonInteger(lineValue);
        // The index must fit an int. For example, 1 is added as index 1, a missing or null index
        // adds the candidate with only sdpMid, and -1 is refused.
        if (line && *line >= 0 && *line <= std::numeric_limits<int>::max()) {
            candidate.sdpMLineIndex = static_cast<int>(*line);
            addRemoteCandidate(candidate);
        } else if (lineValue.isUndefined() || lineValue.isNull()) {
            addRemoteCandidate(candidate);
        } else {
            // Cut to an int, such an index would name another media line (often the first).
            log().warning(QStringLiteral("remote candidate refused: its media line index is out of range"));
        }
    }
    // Every message from this sender without a jsep, trickle messages included, reaches
    // handleMessages listeners.
    Q_EMIT handleMessages(EventMessage{message, std::nullopt});
}

// The candidate is taken by value so that it outlives the suspension. A failure to add it is only
// logged at fine level and is not raised.
QCoro::Task<void> JanusPlugin::addRemoteCandidate(IceCandidate candidate) {
    QPointer<PeerConnection> pc = peerConnection();
    if (!pc) {
        co_return;
    }
    try {
        co_await pc->addIceCandidate(candidate);
    } catch (const std::exception &e) {
        log().fine(QStringLiteral("remote candidate not added: ") + errorText(e));
    }
}

void JanusPlugin::onLocalCandidate(const IceCandidate &candidate) {
    if (disposed_ || pluginId().contains(QLatin1String("textroom"))) {
        return;  // TextRoom handles never trickle
    }
    log().finest(QStringLiteral("sending trickle"));
    trickle(candidate.toJson());
}

// Starts sendTrickle without awaiting it; failures are handled inside the coroutine, so nothing
// reaches the caller.
void JanusPlugin::trickle(QJsonObject candidate) {
    sendTrickle(std::move(candidate));
}

// Nothing is queued: when the transport is gone or disconnected, the candidate is dropped without
// a log.
QCoro::Task<void> JanusPlugin::sendTrickle(QJsonObject candidate) {
    QPointer<JanusTransport> transport = transport_;
    if (!transport || !transport->isConnected()) {
        co_return;
    }
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("trickle")},
                        {QStringLiteral("candidate"), candidate},
                        {QStringLiteral("transaction"), newTransactionId()}};
    addToken(request);
    try {
        co_await transport->send(request, handleId_);
    } catch (const std::exception &e) {
        log().fine(QStringLiteral("trickle failed: ") + errorText(e));
    }
}

void JanusPlugin::onTrack(const TrackEvent &event) {
    if (disposed_) {
        return;
    }
    log().finest(QStringLiteral("onTrack called with event"));
    // A track that belongs to no stream is ignored entirely.
    if (event.streamIds.isEmpty()) {
        return;
    }
    RemoteTrack track;
    track.track = event.track;
    // When the event has no mid, the track id stands in; the stream stays null and the track is
    // reported as flowing.
    track.mid = event.mid ? event.mid : std::optional<QString>(event.track->id());
    track.flowing = true;
    log().fine(track.toString());
    Q_EMIT remoteTracks(track);
}

void JanusPlugin::onCreate() {
    // Runs at most once, and only for kinds that have typed events, so the classifier is never
    // connected twice.
    if (!hasTypedEvents(kind_) || typedEventsCreated_) {
        return;
    }
    typedEventsCreated_ = true;
    QObject::connect(this, &JanusPlugin::handleMessages, this, [this](const EventMessage &message) {
        try {
            // A dropped outcome emits nothing. A parse error is logged at severe level and goes no
            // further, so one bad message does not break the handler for later ones.
            const TypedEventOutcome outcome = classifyPluginEvent(kind_, message.event, message.jsep);
            if (outcome.error) {
                Q_EMIT typedEventsError(*outcome.error);
            } else if (outcome.event) {
                Q_EMIT typedEvents(*outcome.event);
            }
        } catch (const EventParseError &e) {
            log().severe(QStringLiteral("plugin event not understood: ") + errorText(e));
        }
    });
}

// Returns nullopt both when the transport is down and when the send throws, so callers cannot tell
// the two apart; otherwise it returns the transport's reply.
QCoro::Task<std::optional<QJsonObject>> JanusPlugin::send(QJsonObject body, std::optional<SessionDescription> jsep) {
    QJsonObject request{{QStringLiteral("janus"), QStringLiteral("message")},
                        {QStringLiteral("body"), body},
                        {QStringLiteral("transaction"), newTransactionId()}};
    addToken(request);
    if (jsep) {
        log().finest(QStringLiteral("sending jsep ") + redacted(jsep->toJson()));
        request.insert(QStringLiteral("jsep"), jsep->toJson());
    }
    QPointer<JanusTransport> transport = transport_;
    if (!transport || !transport->isConnected()) {
        co_return std::nullopt;
    }
    try {
        QJsonObject reply = co_await transport->send(request, handleId_);
        co_return reply;
    } catch (const std::exception &e) {
        log().fine(QStringLiteral("plugin message failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<SessionDescription> JanusPlugin::createOffer(bool audioRecv) {
    QPointer<PeerConnection> pc = peerConnection();
    if (!pc) {
        throw std::runtime_error("createOffer: the handle has no peer connection");
    }
    // The connection may close while the offer is being created; the QPointer check turns that
    // into an exception instead of a call on a dead object.
    const SessionDescription offer = co_await pc->createOffer(OfferOptions{audioRecv, false});
    if (!pc) {
        throw std::runtime_error("createOffer: the peer connection was closed");
    }
    // The offer becomes the local description before the caller receives it.
    co_await pc->setLocalDescription(offer);
    co_return offer;
}

QCoro::Task<SessionDescription> JanusPlugin::createAnswer() {
    QPointer<PeerConnection> pc = peerConnection();
    if (!pc) {
        throw std::runtime_error("createAnswer: the handle has no peer connection");
    }
    // At most two tries. If attempt 1 throws and the connection still exists, the loop runs
    // attempt 2; if that throws too, the error is rethrown. A lost connection rethrows at once.
    for (int attempt = 1;; ++attempt) {
        try {
            const SessionDescription answer = co_await pc->createAnswer();
            if (!pc) {
                throw std::runtime_error("createAnswer: the peer connection was closed");
            }
            co_await pc->setLocalDescription(answer);
            co_return answer;
        } catch (const std::exception &) {
            if (attempt >= 2 || !pc) {
                throw;
            }
        }
    }
}

// Does nothing without a jsep or a peer connection; a failure from setRemoteDescription propagates
// to the awaiting caller.
QCoro::Task<void> JanusPlugin::handleRemoteJsep(std::optional<SessionDescription> jsep) {
    QPointer<PeerConnection> pc = peerConnection();
    if (!jsep || !pc) {
        co_return;
    }
    co_await pc->setRemoteDescription(*jsep);
}

// The peer connection is required, and a second call is a no-op while a channel labelled
// JanusDataChannel is held.
void JanusPlugin::initDataChannel() {
    PeerConnection *pc = peerConnection();
    if (!pc) {
        throw std::logic_error("You Must Initialize Peer Connection before even attempting data channel creation!");
    }
    if (webRTCHandle_.dataChannel.value(QStringLiteral("JanusDataChannel"))) {
        return;
    }
    adoptDataChannel(pc->createDataChannel(QStringLiteral("JanusDataChannel"), DataChannelInit{}));
}

// Adopts both locally created channels and channels opened by the remote side. The first channel
// per label is kept; a later one with the same label is not stored or wired.
void JanusPlugin::adoptDataChannel(DataChannel *channel) {
    if (!channel || disposed_) {
        return;
    }
    const QString label = channel->label();
    if (webRTCHandle_.dataChannel.value(label)) {
        return;  // one channel per label
    }
    webRTCHandle_.dataChannel.insert(label, channel);
    QObject::connect(channel, &DataChannel::stateChanged, this, [this](DataChannelState state) {
        if (!disposed_) {
            Q_EMIT dataChannelStates(state);
        }
    });
    QObject::connect(channel, &DataChannel::messageReceived, this, [this](const DataChannelMessage &message) {
        if (!disposed_) {
            Q_EMIT dataChannelMessages(message);
        }
    });
    // The queued call runs after the current call returns, so listeners connected in the meantime
    // still get the state. The guard skips the report if the channel has been deleted by then.
    if (channel->state() != DataChannelState::Connecting) {
        // It opened before we listened: report where it stands.
        QPointer<DataChannel> guard(channel);
        QMetaObject::invokeMethod(
            this,
            [this, guard]() {
                if (guard && !disposed_) {
                    Q_EMIT dataChannelStates(guard->state());
                }
            },
            Qt::QueuedConnection);
    }
}

// Throws logic_error when there is no connection or no JanusDataChannel; the text is dropped
// without error if the channel is not open.
void JanusPlugin::sendData(const QString &text) {
    if (!peerConnection()) {
        throw std::logic_error("You Must Initialize Peer Connection followed by initDataChannel()");
    }
    log().finest(QStringLiteral("before send RTCDataChannelMessage"));
    DataChannel *channel = webRTCHandle_.dataChannel.value(QStringLiteral("JanusDataChannel"));
    if (!channel) {
        throw std::logic_error("You Must  call initDataChannel method! before you can send any data channel message");
    }
    if (channel->state() == DataChannelState::Open) {
        channel->send(text);
    }
}

// Stops each local track, then disposes and forgets the stream; does nothing when there is none.
void JanusPlugin::disposeLocalStream() {
    if (!webRTCHandle_.localStream) {
        return;
    }
    log().finest(QStringLiteral("disposing localStream and remoteStream if it already exists"));
    for (const MediaStreamTrackPtr &track : webRTCHandle_.localStream->getTracks()) {
        log().finest((track->kind() == QLatin1String("video") ? QStringLiteral("stoping localStream => video track ")
                                                              : QStringLiteral("stoping localStream => audio track ")) +
                     track->toString());
        track->stop();
    }
    log().finest(QStringLiteral("disposing webRTCHandle?.localStream"));
    webRTCHandle_.localStream->dispose();
    webRTCHandle_.localStream.reset();
}

QCoro::Task<MediaStreamPtr> JanusPlugin::initializeMediaDevices(QJsonObject mediaConstraints,
                                                                bool useDisplayMediaDevices,
                                                                QObject *desktopCaptureContext,
                                                                QList<RtpEncoding> simulcastSendEncodings) {
    // The previous local stream is disposed first, even when this call later returns empty or
    // throws.
    disposeLocalStream();
    log().fine(QStringLiteral("media constraints ") + redacted(mediaConstraints));
    QPointer<PeerConnection> pc = peerConnection();
    if (!pc) {
        log().severe(QStringLiteral("error webrtchandle cant be null"));
        co_return MediaStreamPtr{};
    }
    MediaStreamPtr stream;
    if (useDisplayMediaDevices) {
        if (!desktopCaptureContext) {
            throw std::invalid_argument("desktopCaptureContext is required when capturing display on desktop");
        }
        const ScreenSourceChooser &chooser = context_->screenSourceChooser();
        if (!chooser) {
            throw std::runtime_error("no screen-source picker is set on the gateway client");
        }
        const QPointer<JanusPlugin> self(this);
        const std::optional<DesktopSource> source = co_await chooser(desktopCaptureContext);
        // The picker is awaited, so the plugin may have been destroyed or disposed meanwhile; self
        // guards against touching it.
        if (!self || disposed_) {
            co_return MediaStreamPtr{};
        }
        if (!source) {
            log().fine(QStringLiteral("desktop screen capture cancelled by user"));
            co_return MediaStreamPtr{};
        }
        // For example, constraints of {"video":{}} become {"video":{"deviceId":{"exact":source
        // id},"mandatory":{"frameRate":30}},"audio":true}. A frameRate or audio value that is
        // already given is kept.
        QJsonObject video = mediaConstraints.value(QStringLiteral("video")).toObject();
        video.insert(QStringLiteral("deviceId"), QJsonObject{{QStringLiteral("exact"), source->id}});
        QJsonObject mandatory = video.value(QStringLiteral("mandatory")).toObject();
        if (!mandatory.contains(QStringLiteral("frameRate"))) {
            mandatory.insert(QStringLiteral("frameRate"), 30.0);
        }
        video.insert(QStringLiteral("mandatory"), mandatory);
        mediaConstraints.insert(QStringLiteral("video"), video);
        const QJsonValue audio = mediaConstraints.value(QStringLiteral("audio"));
        if (audio.isNull() || audio.isUndefined()) {
            mediaConstraints.insert(QStringLiteral("audio"), true);
        }
        try {
            stream = context_->engine().mediaDevices().getDisplayMedia(mediaConstraints);
        } catch (const std::exception &e) {
            log().severe(QStringLiteral("Failed to capture desktop display media: ") + errorText(e));
            throw;
        }
    } else {
        stream = context_->engine().mediaDevices().getUserMedia(mediaConstraints);
    }
    // If the connection went away during the picker await, nothing is stored or added and an empty
    // pointer is returned.
    if (!pc) {
        co_return MediaStreamPtr{};
    }
    webRTCHandle_.localStream = stream;
    log().finest(QStringLiteral("using unified plan"));
    for (const MediaStreamTrackPtr &track : stream->getTracks()) {
        // Without simulcast encodings each track is added with addTrack. With encodings each track
        // gets a send-only transceiver, and only video tracks receive the encodings; audio tracks
        // get an empty list.
        if (simulcastSendEncodings.isEmpty()) {
            // Send and receive: the voice must carry the other side's audio back.
            pc->addTrack(track, stream);
        } else {
            const bool video = track->kind() == QLatin1String("video");
            pc->addTransceiver(track, TransceiverDirection::SendOnly,
                               video ? simulcastSendEncodings : QList<RtpEncoding>{});
        }
    }
    co_return stream;
}

// Sends nothing to the gateway and leaves the peer connection alone; it only releases local media
// when asked.
QCoro::Task<void> JanusPlugin::hangup(bool disposeStream) {
    if (disposeStream) {
        disposeLocalStream();
    }
    co_return;
}

QCoro::Task<void> JanusPlugin::dispose(bool runStopAllTracks, bool runStopTransReciever) {
    // Runs once; disposed_ is set first so the handlers above go quiet during teardown.
    if (disposed_) {
        co_return;
    }
    disposed_ = true;
    QObject::disconnect(transportSubscription_);
    if (session_) {
        session_->forgetHandle(this);
    }
    if (runStopAllTracks && webRTCHandle_.localStream) {
        for (const MediaStreamTrackPtr &track : webRTCHandle_.localStream->getTracks()) {
            track->stop();
        }
    }
    QPointer<PeerConnection> pc = webRTCHandle_.peerConnection;
    // Transceivers are stopped before close, and only when the caller asks for it.
    if (pc && runStopTransReciever) {
        for (RtpTransceiver *t : pc->transceivers()) {
            t->stop();
        }
    }
    if (pc) {
        pc->close();
    }
    if (webRTCHandle_.localStream) {
        webRTCHandle_.localStream->dispose();
    }
    webRTCHandle_.localStream.reset();
    webRTCHandle_.remoteStream.reset();
    webRTCHandle_.dataChannel.clear();
    // The handle's pointer is cleared first, and the local pc copy is then used to schedule
    // deletion. deleteLater defers it to the event loop, so a dispose reached from one of the
    // connection's own signals does not delete it mid-emit.
    webRTCHandle_.peerConnection = nullptr;
    if (pc) {
        pc->deleteLater();
    }
    co_return;
}

// Delegates to the stats object, which reaches the peer connection through the getter set in the
// constructor; the watcher is created with this plugin as its parent argument.
NetworkQualityWatcher *JanusPlugin::watchNetworkQuality(RtpStreamDirection direction, const QString &kind,
                                                        Millis interval, NetworkQualityThresholds thresholds) {
    return mediaStats_->watchNetworkQuality(RtpStreamQuery{kind, direction}, interval, thresholds, this);
}

}  // namespace relvane
