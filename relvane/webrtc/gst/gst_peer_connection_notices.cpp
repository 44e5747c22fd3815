// webrtcbin's notices: each runs on a GStreamer thread, copies what it carries and posts it
// to the peer connection's Qt thread through the bridge.
#include <QUuid>

#include "relvane/core/janus_logger.h"
#include "relvane/webrtc/gst/gst_data_channel.h"
#include "relvane/webrtc/gst/gst_peer_connection.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

namespace relvane::gst {
namespace {

// Maps webrtcbin's signaling state onto the library's enum; STABLE and any value not listed fall
// through to Stable.
SignalingState signalingFrom(GstWebRTCSignalingState s) {
    switch (s) {
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
            return SignalingState::HaveLocalOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
            return SignalingState::HaveRemoteOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
            return SignalingState::HaveLocalPranswer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
            return SignalingState::HaveRemotePranswer;
        case GST_WEBRTC_SIGNALING_STATE_CLOSED:
            return SignalingState::Closed;
        default:
            return SignalingState::Stable;
    }
}

// Same mapping for the aggregate connection state; NEW and any value not listed give New.
PeerConnectionState connectionFrom(GstWebRTCPeerConnectionState s) {
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            return PeerConnectionState::Connecting;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            return PeerConnectionState::Connected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            return PeerConnectionState::Disconnected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            return PeerConnectionState::Failed;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            return PeerConnectionState::Closed;
        default:
            return PeerConnectionState::New;
    }
}

// Same mapping for the ICE connection state; NEW and any value not listed give New.
IceConnectionState iceFrom(GstWebRTCICEConnectionState s) {
    switch (s) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
            return IceConnectionState::Checking;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
            return IceConnectionState::Connected;
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
            return IceConnectionState::Completed;
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
            return IceConnectionState::Failed;
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
            return IceConnectionState::Disconnected;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
            return IceConnectionState::Closed;
        default:
            return IceConnectionState::New;
    }
}

}  // namespace

// As a bus sync handler this runs on whichever thread posted the message. Errors and warnings are
// formatted here and their GError and debug string are freed, so only the finished text crosses to
// the Qt thread. Every message of any type is dropped, so nothing piles up in the bus queue.
GstBusSyncReply GstPeerConnection::onBusMessage(GstBus *, GstMessage *message, gpointer data) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (type == GST_MESSAGE_ERROR) {
            gst_message_parse_error(message, &error, &debug);
        } else {
            gst_message_parse_warning(message, &error, &debug);
        }
        // Example: an error from an element named "opusenc0" with the message "not negotiated"
        // becomes "GStreamer error from opusenc0: not negotiated"; the debug string is never
        // shown.
        const QString text = QStringLiteral("%1 from %2: %3")
                                 .arg(type == GST_MESSAGE_ERROR ? QStringLiteral("GStreamer error")
                                                                : QStringLiteral("GStreamer warning"),
                                      QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                      error ? QString::fromUtf8(error->message) : QString());
        if (error) {
            g_error_free(error);
        }
        g_free(debug);
        const bool isError = type == GST_MESSAGE_ERROR;
        // Text and flag are captured by value because the message and its parsed results are gone
        // once this handler returns.
        bridgeOf(data).post<GstPeerConnection>([text, isError](GstPeerConnection *pc) {
            if (isError) {
                JanusLogger::instance().severe(text);
                // The graph is dumped only for errors, and from the Qt thread.
                pc->dumpGraph("relvane-error");
            } else {
                JanusLogger::instance().warning(text);
            }
        });
    }
    return GST_BUS_DROP;
}

// The closed check runs on the Qt thread at delivery, so a notice queued just before close() is
// not reported after it.
void GstPeerConnection::onNegotiationNeeded(GstElement *, gpointer data) {
    bridgeOf(data).post<GstPeerConnection>([](GstPeerConnection *pc) {
        if (!pc->closed_) {
            Q_EMIT pc->renegotiationNeeded();
        }
    });
}

// The candidate string belongs to webrtcbin and is valid only during this call, so it is copied
// before posting.
void GstPeerConnection::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    const int line = static_cast<int>(mline);
    bridgeOf(data).post<GstPeerConnection>([text, line](GstPeerConnection *pc) {
        if (pc->closed_) {
            return;
        }
        IceCandidate c;
        c.candidate = text;
        c.sdpMLineIndex = line;
        // The mid is resolved on the Qt thread when the notice is delivered, not here, and may be
        // nullopt.
        c.sdpMid = pc->midOfLine(line);
        Q_EMIT pc->iceCandidate(c);
    });
}

// Handles every watched property notice. Each value is read as a plain int, which holds for the
// four enum properties handled below. The name is copied into a QByteArray so the posted lambda
// can still compare it after the spec is gone.
void GstPeerConnection::onNotify(GObject *object, GParamSpec *spec, gpointer data) {
    const QByteArray name(g_param_spec_get_name(spec));
    int value = 0;
    g_object_get(object, name.constData(), &value, nullptr);
    bridgeOf(data).post<GstPeerConnection>([name, value](GstPeerConnection *pc) {
        // Completion is reported once per gathering round; a return to GATHERING rearms the flag
        // so a later round can report again.
        if (name == "ice-gathering-state") {
            if (value == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE && !pc->gatheringReported_) {
                pc->gatheringReported_ = true;
                Q_EMIT pc->iceGatheringComplete();
            } else if (value == GST_WEBRTC_ICE_GATHERING_STATE_GATHERING) {
                pc->gatheringReported_ = false;
            }
        } else if (name == "ice-connection-state") {
            const IceConnectionState s = iceFrom(static_cast<GstWebRTCICEConnectionState>(value));
            // A notice that repeats the current state is ignored, so listeners only see real
            // changes.
            if (s != pc->ice_) {
                pc->ice_ = s;
                // Called on both ICE and connection changes, because concluding needs both
                // conditions and either may arrive last.
                pc->concludeIceWhenDone();
                Q_EMIT pc->iceConnectionStateChanged(s);
            }
        } else if (name == "connection-state") {
            const PeerConnectionState s = connectionFrom(static_cast<GstWebRTCPeerConnectionState>(value));
            // After close(), only Closed is accepted, so late notices cannot make a closed
            // connection look like it is coming back.
            if (s != pc->connection_ && !(pc->closed_ && s != PeerConnectionState::Closed)) {
                pc->connection_ = s;
                // Runs on the first Connected only. The flag is set before the loop because
                // applyControls reads hasConnected() to decide whether to open each sender's
                // valve.
                if (s == PeerConnectionState::Connected && !pc->hasConnected_) {
                    pc->hasConnected_ = true;
                    for (GstTransceiver *t : pc->transceivers_) {
                        if (t->sender()) {
                            static_cast<GstSender *>(t->sender())->applyControls();
                        }
                    }
                }
                pc->concludeIceWhenDone();
                Q_EMIT pc->connectionStateChanged(s);
            }
        } else if (name == "signaling-state") {
            const SignalingState s = signalingFrom(static_cast<GstWebRTCSignalingState>(value));
            if (s != pc->signaling_) {
                pc->signaling_ = s;
                Q_EMIT pc->signalingStateChanged(s);
            }
        }
    });
}

void GstPeerConnection::onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data) {
    // Only source pads carry remote media; sink pads that senders request also raise pad-added and
    // are ignored here.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    // Runs on a streaming thread: the playout branch is built here, the track announced on
    // the Qt thread.
    QString kind = QStringLiteral("audio");
    // The kind is first taken from the caps' "media" field, falling back to audio when the pad has
    // no caps yet; a known transceiver kind below overrides it.
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        if (const gchar *media = gst_structure_get_string(s, "media")) {
            kind = QString::fromUtf8(media);
        }
        gst_caps_unref(caps);
    }
    std::optional<QString> mid;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    // g_object_get hands back a new reference, released once mid and kind are read.
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *m = nullptr;
        g_object_get(transceiver, "mid", &m, nullptr);
        if (m) {
            mid = QString::fromUtf8(m);
            g_free(m);
        }
        GstWebRTCKind k = GST_WEBRTC_KIND_UNKNOWN;
        g_object_get(transceiver, "kind", &k, nullptr);
        if (k == GST_WEBRTC_KIND_VIDEO) {
            kind = QStringLiteral("video");
        } else if (k == GST_WEBRTC_KIND_AUDIO) {
            kind = QStringLiteral("audio");
        }
        gst_object_unref(transceiver);
    }
    gchar *padName = gst_pad_get_name(pad);
    // The pad name plus the first eight characters of a random UUID keeps track ids distinct even
    // when a pad name is reused.
    const QString trackId =
        QString::fromUtf8(padName) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    g_free(padName);

    // The playout sinks are read from the bridge's target only on the Qt thread; the branch
    // is described here from a copy taken at construction.
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    GstBin *bin = GST_BIN(pipeline);
    // Dereferenced without a check, so this data must be set on webrtcbin before any remote pad
    // appears.
    auto *settings = static_cast<PlayoutSettings *>(g_object_get_data(G_OBJECT(webrtc), "relvane-playout"));
    const QByteArray sinkDescription =
        kind == QLatin1String("video") ? settings->videoSink.toUtf8() : settings->audioSink.toUtf8();
    // Audio needs no queue of its own: the jitter buffer's thread already pushes into the
    // branch, and one more thread would wake for every packet.
    const QByteArray description =
        (kind == QLatin1String("video") ? QByteArray("queue ! rtpvp8depay ! vp8dec ! videoconvert ! ")
                                        : QByteArray("rtpopusdepay ! opusdec ! audioconvert ! audioresample ! ")) +
        sinkDescription;
    GError *error = nullptr;
    // TRUE ghosts the unlinked pads, which gives the bin the "sink" pad fetched below.
    GstElement *branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (branch) {
        gst_bin_add(bin, branch);
        GstPad *sink = gst_element_get_static_pad(branch, "sink");
        if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK) {
            JanusLogger::instance().severe(
                QStringLiteral("could not link the remote %1 track to its playout").arg(kind));
        }
        gst_object_unref(sink);
        // The pipeline is already running, so the new branch is started to match its state.
        gst_element_sync_state_with_parent(branch);
    } else {
        JanusLogger::instance().severe(QStringLiteral("could not build the remote %1 playout: %2")
                                           .arg(kind, error ? QString::fromUtf8(error->message) : QString()));
    }
    if (error) {
        g_error_free(error);
    }
    gst_object_unref(pipeline);

    // Only copies of kind, mid and id cross threads; the announced track has no source of its own
    // and is grouped under a fixed stream id.
    bridgeOf(data).post<GstPeerConnection>([kind, mid, trackId](GstPeerConnection *pc) {
        if (pc->closed_) {
            return;
        }
        TrackEvent event;
        event.track = std::make_shared<MediaStreamTrack>(trackId, kind, kind, std::nullopt);
        event.mid = mid;
        event.streamIds = {QStringLiteral("janus")};
        Q_EMIT pc->track(event);
    });
}

// The channel gets its own reference before the signal returns; the shared_ptr drops it when the
// last copy of the posted lambda is destroyed, delivered or not.
void GstPeerConnection::onDataChannel(GstElement *, GObject *channel, gpointer data) {
    gst_object_ref(channel);
    std::shared_ptr<GObject> held(channel, [](GObject *c) { gst_object_unref(c); });
    bridgeOf(data).post<GstPeerConnection>([held](GstPeerConnection *pc) {
        if (pc->closed_) {
            return;
        }
        // Parented to the connection, so Qt deletes the wrapper along with it.
        auto *wrapped = new GstDataChannel(WebRtcLibraries::instance().asDataChannel(held.get()), pc);
        Q_EMIT pc->dataChannel(wrapped);
    });
}

// Runs on whichever thread replies. The data holds the bridge and an operation id rather than the
// connection itself. The promise gets an extra reference so it outlives this callback until the
// reply runs on the Qt thread.
void GstPeerConnection::onPromise(GstPromise *promise, gpointer data) {
    auto *pd = static_cast<PromiseData *>(data);
    gst_promise_ref(promise);
    std::shared_ptr<GstPromise> held(promise, [](GstPromise *p) { gst_promise_unref(p); });
    const PromiseReply answers = pd->value();
    const quint64 id = answers.id;
    answers.bridge->post<GstPeerConnection>([held, id](GstPeerConnection *pc) {
        auto it = pc->promises_.find(id);
        // A reply no longer in the table is dropped silently, so a promise answering after its
        // entry is gone does nothing.
        if (it == pc->promises_.end()) {
            return;
        }
        // Removed from the table before it runs, so a reply that starts another operation does not
        // touch a live iterator.
        Reply reply = std::move(it.value());
        pc->promises_.erase(it);
        reply(held.get());
    });
}

}  // namespace relvane::gst
