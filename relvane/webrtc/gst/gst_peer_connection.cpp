/*
 * Implements PeerConnection over a GStreamer pipeline that holds one webrtcbin. Asynchronous
 * webrtcbin calls (offer, answer, descriptions, stats) go through withPromise, which files a Reply
 * under a new id in promises_ and gives the promise the bridge and that id. Each reply completes a
 * Completion, and the calling coroutine awaits it. failPending ends every waiting reply with a
 * null promise when the connection closes or is destroyed. Signals from webrtcbin and from the bus
 * reach the object through the bridge. The last local and remote descriptions are kept as text, so
 * that m-line indexes and mids can be mapped to each other, and ICE checks are concluded once
 * remote candidates are complete and the connection is up.
 */
#include "relvane/webrtc/gst/gst_peer_connection.h"

#include <algorithm>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <gst/sdp/sdp.h>

#include <stdexcept>

#include "relvane/core/janus_logger.h"
#include "relvane/webrtc/gst/gst_data_channel.h"
#include "relvane/webrtc/gst/gst_ice_checks.h"
#include "relvane/webrtc/gst/gst_stats.h"
#include "relvane/webrtc/gst/gst_util.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

namespace relvane::gst {
namespace {

// Returns an empty string on success. A null promise, which only failPending passes, reads as
// "closed", and a reply carrying an "error" field yields that error's message.
QString promiseError(GstPromise *promise) {
    if (!promise) {
        return QStringLiteral("the peer connection was closed");
    }
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        return QStringLiteral("the WebRTC operation was interrupted");
    }
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (!reply || !gst_structure_has_field(reply, "error")) {
        return QString();
    }
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown WebRTC error");
    if (error) {
        g_error_free(error);
    }
    return text;
}

// Yields one entry per "m=" line, left empty where that section has no a=mid. Example: "m=audio",
// "a=mid:0", "m=video" gives ["0", ""]. Attribute lines before the first "m=" are ignored.
QList<QString> midsOf(const std::optional<SessionDescription> &description) {
    QList<QString> mids;
    if (!description) {
        return mids;
    }
    int line = -1;
    for (const QString &l : description->sdp.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        if (l.startsWith(QLatin1String("m="))) {
            ++line;
            mids.append(QString());
        } else if (line >= 0 && l.startsWith(QLatin1String("a=mid:"))) {
            // mid(6) strips the six characters of "a=mid:".
            mids[line] = l.mid(6).trimmed();
        }
    }
    return mids;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// GstPeerConnection

GstPeerConnection::GstPeerConnection(const PeerConnectionConfiguration &configuration, const IceSettings &ice,
                                     PlayoutSettings playout, QObject *parent)
    : PeerConnection(parent), bridge_(Bridge::create(this)), playout_(std::move(playout)) {
    pipeline_ = gst_pipeline_new(nullptr);
    webrtc_ = makeElement("webrtcbin");
    // std::max turns a negative jitter latency into 0 before the unsigned cast; -5 becomes 0 ms.
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 static_cast<guint>(std::max(0, playout_.jitterLatencyMs)), nullptr);
    for (const IceServer &server : configuration.iceServers) {
        for (const QString &url : server.urls) {
            const QByteArray u = url.toUtf8();
            if (url.startsWith(QLatin1String("stun:"))) {
                g_object_set(webrtc_, "stun-server", ("stun://" + u.mid(5)).constData(), nullptr);
            }
        }
    }
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    // Read by the pad-added callback on a streaming thread; never changed afterwards.
    g_object_set_data_full(G_OBJECT(webrtc_), "relvane-playout", new PlayoutSettings(playout_),
                           [](gpointer d) { delete static_cast<PlayoutSettings *>(d); });

    GstWebRTCICE *agent = nullptr;
    g_object_get(webrtc_, "ice-agent", &agent, nullptr);
    if (agent) {
        // The ice-tcp setting goes on the GstWebRTCICE, while UPnP is turned off on the libnice
        // agent beneath it, reached only when the "agent" property exists.
        g_object_set(agent, "ice-tcp", ice.tcp ? TRUE : FALSE, nullptr);
        GObject *nice = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "agent")) {
            g_object_get(agent, "agent", &nice, nullptr);
        }
        if (nice) {
            // Never UPnP: it multicasts discovery requests on every interface.
            g_object_set(nice, "upnp", FALSE, nullptr);
            g_object_unref(nice);
        }
        // Each configured local address is handed to the agent through its add-local-ip-address
        // action signal.
        for (const QString &address : ice.localAddresses) {
            gboolean ok = FALSE;
            const QByteArray a = address.toUtf8();
            g_signal_emit_by_name(agent, "add-local-ip-address", a.constData(), &ok);
        }
        gst_object_unref(agent);
    }
    // The handlers are connected before the pipeline is set to PLAYING, so that notifications from
    // its start reach the object.
    connectSignals();
    // Nobody pops the bus: without a handler its messages would pile up for the whole call.
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    // The sync handler runs on whichever thread posts the message; its bridge data is freed
    // through freeBridgeDataNotify when the handler is replaced or the bus goes.
    gst_bus_set_sync_handler(bus, &GstPeerConnection::onBusMessage, bridgeData(bridge_), freeBridgeDataNotify);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

GstPeerConnection::~GstPeerConnection() {
    // Detaching first means no posted closure can run on this object while it is being torn down.
    bridge_->detach();
    if (pipeline_) {
        // The pipeline is stopped before the transceivers are deleted, so no streaming thread is
        // still using them when they go.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        qDeleteAll(transceivers_);
        transceivers_.clear();
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    // Replies still waiting are failed last; their completions learn of the closure through
    // promiseError's null case.
    failPending();
}

void GstPeerConnection::failPending() {
    // std::exchange empties promises_ before any reply runs, so a reply that starts a new
    // operation does not touch the map being walked.
    const auto pending = std::exchange(promises_, {});
    for (auto reply : pending) {
        reply(nullptr);
    }
}

void GstPeerConnection::connectSignals() {
    auto connect = [this](gpointer instance, const char *signal, GCallback callback) {
        g_signal_connect_data(instance, signal, callback, bridgeData(bridge_), freeBridgeData, GConnectFlags(0));
    };
    connect(webrtc_, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
    connect(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate));
    connect(webrtc_, "notify::ice-gathering-state", G_CALLBACK(onNotify));
    connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(onNotify));
    connect(webrtc_, "notify::connection-state", G_CALLBACK(onNotify));
    connect(webrtc_, "notify::signaling-state", G_CALLBACK(onNotify));
    connect(webrtc_, "pad-added", G_CALLBACK(onPadAdded));
    connect(webrtc_, "on-data-channel", G_CALLBACK(onDataChannel));
}

void GstPeerConnection::withPromise(const std::function<void(GstPromise *)> &emit, Reply reply) {
    // Ids come from an ever-increasing counter, so a late promise answer finds either its own
    // reply or none.
    const quint64 id = ++nextPromise_;
    promises_.insert(id, std::move(reply));
    auto *pd = new PromiseData(PromiseReply{bridge_, id});
    GstPromise *promise = gst_promise_new_with_change_func(&GstPeerConnection::onPromise, pd,
                                                           [](gpointer d) { delete static_cast<PromiseData *>(d); });
    emit(promise);
    // Drops only this function's reference once emit has returned; PromiseData is deleted by the
    // promise's own destroy notify.
    gst_promise_unref(promise);
}

QCoro::Task<SessionDescription> GstPeerConnection::createDescription(const char *signal, const char *field) {
    // Throws straight away once closed; the await below then never starts.
    if (closed_) {
        throw std::runtime_error("the peer connection is closed");
    }
    Completion<SessionDescription> done;
    // The field name is copied into a QByteArray, so the reply holds its own copy when it runs
    // later.
    const QByteArray fieldName(field);
    withPromise([this, signal](GstPromise *p) { g_signal_emit_by_name(webrtc_, signal, nullptr, p); },
                [done, fieldName](GstPromise *p) mutable {
                    const QString error = promiseError(p);
                    if (!error.isEmpty()) {
                        done.failWith(std::runtime_error(error.toStdString()));
                        return;
                    }
                    const GstStructure *reply = gst_promise_get_reply(p);
                    GstWebRTCSessionDescription *desc = nullptr;
                    // The reply structure is looked up under the field name ("offer" or "answer"),
                    // which also becomes the type of the returned description.
                    if (!reply ||
                        !gst_structure_get(reply, fieldName.constData(),
                                           WebRtcLibraries::instance().sessionDescriptionType(), &desc, nullptr) ||
                        !desc) {
                        done.failWith(std::runtime_error("the WebRTC engine gave no session description"));
                        return;
                    }
                    const WebRtcLibraries &libs = WebRtcLibraries::instance();
                    // The SDP text and the GStreamer description are both freed once the text has
                    // been copied into the result.
                    gchar *text = libs.sdpMessageAsText(desc->sdp);
                    SessionDescription out{QString::fromUtf8(text), QString::fromUtf8(fieldName)};
                    g_free(text);
                    libs.sessionDescriptionFree(desc);
                    done.complete(out);
                });
    co_return co_await done;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer(OfferOptions options) {
    // ensureReceiving adds a receive-only transceiver only where no transceiver of that kind can
    // receive yet.
    if (options.offerToReceiveAudio) {
        ensureReceiving(QStringLiteral("audio"));
    }
    if (options.offerToReceiveVideo) {
        ensureReceiving(QStringLiteral("video"));
    }
    // Not asking to receive never turns an existing send-and-receive line into send-only:
    // the voice must stay two-way whatever the caller passes.
    co_return co_await createDescription("create-offer", "offer");
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer() {
    co_return co_await createDescription("create-answer", "answer");
}

void GstPeerConnection::ensureReceiving(const QString &kind) {
    for (GstTransceiver *t : transceivers_) {
        const TransceiverDirection d = t->direction();
        // Example: an audio transceiver that is SendRecv or RecvOnly is enough, so a later
        // createOffer adds nothing; one that is SendOnly is not, and a RecvOnly audio transceiver
        // is added.
        if (t->kind() == kind && (d == TransceiverDirection::SendRecv || d == TransceiverDirection::RecvOnly)) {
            return;
        }
    }
    addTransceiver(kind, TransceiverDirection::RecvOnly);
}

QCoro::Task<void> GstPeerConnection::setDescription(const char *signal, SessionDescription description) {
    if (closed_) {
        throw std::runtime_error("the peer connection is closed");
    }
    const WebRtcLibraries &libs = WebRtcLibraries::instance();
    GstSDPMessage *sdp = nullptr;
    libs.sdpMessageNew(&sdp);
    const QByteArray text = description.sdp.toUtf8();
    // Invalid SDP throws before any promise is made, and the parsed message is freed first.
    if (libs.sdpMessageParseBuffer(reinterpret_cast<const guint8 *>(text.constData()), static_cast<guint>(text.size()),
                                   sdp) != GST_SDP_OK) {
        libs.sdpMessageFree(sdp);
        throw std::runtime_error("the session description is not valid SDP");
    }
    GstWebRTCSDPType type = GST_WEBRTC_SDP_TYPE_OFFER;
    // "offer", "answer" and "pranswer" map to webrtcbin's SDP types; any other string frees the
    // message and throws.
    if (description.type == QLatin1String("answer")) {
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    } else if (description.type == QLatin1String("pranswer")) {
        type = GST_WEBRTC_SDP_TYPE_PRANSWER;
    } else if (description.type != QLatin1String("offer")) {
        libs.sdpMessageFree(sdp);
        throw std::runtime_error("unknown session description type");
    }
    GstWebRTCSessionDescription *desc = libs.sessionDescriptionNew(type, sdp);
    Completion<void> done;
    withPromise([this, signal, desc](GstPromise *p) { g_signal_emit_by_name(webrtc_, signal, desc, p); },
                [done](GstPromise *p) mutable {
                    const QString error = promiseError(p);
                    if (!error.isEmpty()) {
                        done.failWith(std::runtime_error(error.toStdString()));
                    } else {
                        done.complete();
                    }
                });
    // The description is freed once the emit inside withPromise has returned.
    libs.sessionDescriptionFree(desc);
    // The connection may be destroyed while the coroutine waits, so the results are stored only if
    // the QPointer still holds it.
    const QPointer<GstPeerConnection> self(this);
    co_await done;
    if (self) {
        if (QByteArray(signal) == "set-local-description") {
            local_ = description;
        } else {
            remote_ = description;
            // Recomputed from each new remote description, so a later one without
            // end-of-candidates sets the flag back to false until a candidate marks the end.
            remoteCandidatesDone_ = remoteCandidatesComplete(description.sdp);
            concludeIceWhenDone();
        }
    }
}

QCoro::Task<void> GstPeerConnection::setLocalDescription(SessionDescription description) {
    co_await setDescription("set-local-description", std::move(description));
}

QCoro::Task<void> GstPeerConnection::setRemoteDescription(SessionDescription description) {
    co_await setDescription("set-remote-description", std::move(description));
}

QCoro::Task<void> GstPeerConnection::addIceCandidate(IceCandidate candidate) {
    // Candidates that arrive after close are dropped without error.
    if (closed_) {
        co_return;
    }
    if (candidate.isEndOfCandidates()) {
        // The end-of-candidates notice only sets the flag and may conclude the checks; nothing is
        // passed to webrtcbin.
        remoteCandidatesDone_ = true;
        concludeIceWhenDone();
        co_return;
    }
    if (!candidate.candidate || candidate.candidate->isEmpty()) {
        co_return;  // the gateway's own candidates are already in its SDP
    }
    std::optional<int> line = candidate.sdpMLineIndex;
    // The m-line index is used when given; otherwise the mid is looked up in the stored
    // descriptions, and a mid that is not found throws below.
    if (!line && candidate.sdpMid) {
        line = lineOfMid(*candidate.sdpMid);
    }
    if (!line || *line < 0) {
        throw std::runtime_error("the ICE candidate names no media line");
    }
    const QByteArray text = candidate.candidate->toUtf8();
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", static_cast<guint>(*line), text.constData());
    co_return;
}

std::optional<QString> GstPeerConnection::midOfLine(int mline) const {
    // Prefers the local description and falls back to the remote one; an index out of range or a
    // section without a mid gives nullopt.
    const QList<QString> mids = midsOf(local_ ? local_ : remote_);
    if (mline >= 0 && mline < mids.size() && !mids[mline].isEmpty()) {
        return mids[mline];
    }
    return std::nullopt;
}

std::optional<int> GstPeerConnection::lineOfMid(const QString &mid) const {
    // Prefers the remote description and falls back to the local one; indexOf returns the first
    // section with that mid.
    const QList<QString> mids = midsOf(remote_ ? remote_ : local_);
    const qsizetype i = mids.indexOf(mid);
    return i >= 0 ? std::optional<int>(static_cast<int>(i)) : std::nullopt;
}

void GstPeerConnection::concludeIceWhenDone() {
    // All three conditions must hold. Example: the remote SDP had end-of-candidates, but the ICE
    // state is still Checking and the connection state is not Connected, so nothing happens until
    // a later call.
    const bool connected = ice_ == IceConnectionState::Connected || ice_ == IceConnectionState::Completed ||
                           connection_ == PeerConnectionState::Connected;
    if (!closed_ && remoteCandidatesDone_ && connected) {
        concludeIceChecks(webrtc_);
    }
}

RtpSender *GstPeerConnection::addTrack(MediaStreamTrackPtr track, MediaStreamPtr) {
    // A plain added track is always send-and-receive, with no encodings.
    return addSending(std::move(track), TransceiverDirection::SendRecv, {})->sender();
}

RtpTransceiver *GstPeerConnection::addTransceiver(MediaStreamTrackPtr track, TransceiverDirection direction,
                                                  QList<RtpEncoding> sendEncodings) {
    return addSending(std::move(track), direction, std::move(sendEncodings));
}

RtpTransceiver *GstPeerConnection::addSending(MediaStreamTrackPtr track, TransceiverDirection direction,
                                              QList<RtpEncoding> encodings) {
    if (closed_) {
        throw std::runtime_error("the peer connection is closed");
    }
    if (!track) {
        throw std::runtime_error("addTrack: no track");
    }
    // Zero is drawn again, so the sender's SSRC is never 0.
    guint ssrc = 0;
    while (ssrc == 0) {
        ssrc = QRandomGenerator::global()->generate();
    }
    auto *sender = new GstSender(this, track->kind(), ssrc, this);
    GstPad *pad = nullptr;
    try {
        // If building fails, the pipeline graph is dumped for inspection, the half-built sender is
        // deleted and the exception is rethrown.
        pad = sender->build(pipeline_, webrtc_, track);
    } catch (...) {
        dumpGraph("relvane-sender-failed");
        delete sender;
        throw;
    }
    GstWebRTCRTPTransceiver *native = nullptr;
    // The transceiver comes from the pad that build returned; the pad's reference is released
    // right after.
    g_object_get(pad, "transceiver", &native, nullptr);
    gst_object_unref(pad);
    if (!native) {
        delete sender;
        throw std::runtime_error("webrtcbin made no transceiver for the track");
    }
    g_object_set(native, "direction", toGst(direction), nullptr);
    // Send parameters are set only when encodings were given; an empty list leaves the sender's
    // defaults.
    if (!encodings.isEmpty()) {
        RtpParameters parameters;
        parameters.encodings = std::move(encodings);
        sender->setParameters(parameters);
    }
    auto *transceiver = new GstTransceiver(native, track->kind(), sender, this);
    transceivers_.append(transceiver);
    return transceiver;
}

RtpTransceiver *GstPeerConnection::addTransceiver(const QString &kind, TransceiverDirection direction) {
    if (closed_) {
        throw std::runtime_error("the peer connection is closed");
    }
    // Any kind other than "audio" gets the VP8 video caps; audio is offered as stereo Opus on
    // payload 111, video on payload 96.
    const bool audio = kind == QLatin1String("audio");
    GstCaps *caps =
        audio ? gst_caps_from_string(
                    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
                    "encoding-params=(string)2")
              : gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
    GstWebRTCRTPTransceiver *native = nullptr;
    g_signal_emit_by_name(webrtc_, "add-transceiver", toGst(direction), caps, &native);
    gst_caps_unref(caps);
    if (!native) {
        throw std::runtime_error("webrtcbin could not add a transceiver");
    }
    // No sender is attached: this transceiver is created without a track.
    auto *transceiver = new GstTransceiver(native, kind, nullptr, this);
    transceivers_.append(transceiver);
    return transceiver;
}

QList<RtpTransceiver *> GstPeerConnection::transceivers() const {
    QList<RtpTransceiver *> out;
    for (GstTransceiver *t : transceivers_) {
        // Returns the transceivers in the order they were added.
        out.append(t);
    }
    return out;
}

DataChannel *GstPeerConnection::createDataChannel(const QString &label, const DataChannelInit &init) {
    if (closed_) {
        throw std::runtime_error("the peer connection is closed");
    }
    GstStructure *options = gst_structure_new(
        "options", "ordered", G_TYPE_BOOLEAN, init.ordered ? TRUE : FALSE, "max-packet-lifetime", G_TYPE_INT,
        init.maxRetransmitTime, "max-retransmits", G_TYPE_INT, init.maxRetransmits, "protocol", G_TYPE_STRING,
        init.protocol.toUtf8().constData(), "negotiated", G_TYPE_BOOLEAN, init.negotiated ? TRUE : FALSE, nullptr);
    // The id field is set only for a negotiated channel.
    if (init.negotiated) {
        // As in browsers, an id is only used for a channel negotiated out of band.
        gst_structure_set(options, "id", G_TYPE_INT, init.id, nullptr);
    }
    GstWebRTCDataChannel *channel = nullptr;
    const QByteArray l = label.toUtf8();
    g_signal_emit_by_name(webrtc_, "create-data-channel", l.constData(), options, &channel);
    gst_structure_free(options);
    if (!channel) {
        throw std::runtime_error("webrtcbin could not create the data channel");
    }
    // GstDataChannel takes its own reference, so the one returned by the signal is dropped here.
    auto *wrapped = new GstDataChannel(channel, this);
    gst_object_unref(channel);
    return wrapped;
}

QCoro::Task<QList<StatsReport>> GstPeerConnection::getStats() {
    if (closed_) {
        // Unlike the other operations, asking for statistics after close yields an empty list
        // instead of throwing.
        co_return QList<StatsReport>{};
    }
    Completion<QList<StatsReport>> done;
    withPromise([this](GstPromise *p) { g_signal_emit_by_name(webrtc_, "get-stats", nullptr, p); },
                [done](GstPromise *p) mutable {
                    // A null promise, an interrupted wait or an empty reply all fail with the same
                    // error.
                    if (!p || gst_promise_wait(p) != GST_PROMISE_RESULT_REPLIED || !gst_promise_get_reply(p)) {
                        done.failWith(std::runtime_error("the WebRTC engine gave no statistics"));
                        return;
                    }
                    done.complete(statsFromStructure(gst_promise_get_reply(p)));
                });
    co_return co_await done;
}

void GstPeerConnection::close() {
    if (closed_) {
        return;
    }
    // Set first so that every later call takes its closed branch; a second close returns at once.
    closed_ = true;
    for (GstTransceiver *t : transceivers_) {
        if (t->sender()) {
            // Senders are torn down before the pipeline goes to NULL.
            static_cast<GstSender *>(t->sender())->teardown();
        }
    }
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    signaling_ = SignalingState::Closed;
    connection_ = PeerConnectionState::Closed;
    ice_ = IceConnectionState::Closed;
    // Signaling and connection changes are emitted; the ICE state is only set to Closed.
    Q_EMIT signalingStateChanged(signaling_);
    Q_EMIT connectionStateChanged(connection_);
    // Waiting operations end: their replies can no longer come.
    failPending();
}

void GstPeerConnection::dumpGraph(const char *name) const {
    if (pipeline_) {
        // GStreamer writes the .dot file only when the GST_DEBUG_DUMP_DOT_DIR environment variable
        // is set.
        GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline_), GST_DEBUG_GRAPH_SHOW_ALL, name);
    }
}

}  // namespace relvane::gst
