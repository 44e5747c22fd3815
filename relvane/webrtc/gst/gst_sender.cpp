/*
 * Builds and drives one track's send branch inside the connection's pipeline: an optional leaky
 * queue, a valve, converters, encoder, RTP payloader and caps filter, ending on a sink pad
 * requested from webrtcbin. build() must run first; after that, attachSource and detachSource swap
 * only the capture bin in front of the branch. applyControls uses the connection's state, the
 * track's state and the encoding parameters to decide whether the valve passes buffers and what
 * bitrate and frame rate the encoder gets. GstTransceiver wraps a webrtcbin transceiver, reading
 * and writing its mid and direction as properties, and stopping it tears down its sender.
 */
#include "relvane/webrtc/gst/gst_sender.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

#include "relvane/webrtc/gst/gst_peer_connection.h"
#include "relvane/webrtc/gst/gst_util.h"

namespace relvane::gst {
namespace {

// Each payload type is set on both the payloader and the caps filter, so the two always agree.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
// Starting bitrates of 32 kbit/s for Opus and 1.2 Mbit/s for VP8, kept until an active encoding
// sets maxBitrate.
constexpr int kDefaultAudioBitrate = 32000;
constexpr int kDefaultVideoBitrate = 1'200'000;

}  // namespace

// ---------------------------------------------------------------------------------------
// GstSender

GstSender::GstSender(GstPeerConnection *pc, QString kind, guint ssrc, QObject *parent)
    : RtpSender(parent), pc_(pc), kind_(std::move(kind)), ssrc_(ssrc) {}

// Unregisters from the track so it stops calling into this sender.
GstSender::~GstSender() {
    if (track_ && trackListener_) {
        track_->removeListener(trackListener_);
    }
}

// Returns the requested webrtcbin sink pad with a reference the caller must release; any link
// failure throws.
GstPad *GstSender::build(GstElement *pipeline, GstElement *webrtc, MediaStreamTrackPtr track) {
    pipeline_ = pipeline;
    const bool audio = kind_ == QLatin1String("audio");
    if (!audio) {
        entry_ = makeElement("queue");
        // Video only: caps the queue at 200 ms and, with leaky set, drops old buffers rather than
        // blocking the capture thread.
        g_object_set(entry_, "max-size-time", static_cast<guint64>(200 * GST_MSECOND), "leaky", 2, nullptr);
    }
    valve_ = makeElement("valve");
    g_object_set(valve_, "drop", TRUE, nullptr);  // until applyControls says otherwise
    // Mirrors the valve so setDropping writes only on change.
    dropping_ = true;
    GstElement *convert = makeElement(audio ? "audioconvert" : "videoconvert");
    GstElement *resample = audio ? makeElement("audioresample") : nullptr;
    if (!audio) {
        rate_ = makeElement("videorate");
        // With drop-only set, videorate removes frames but never duplicates them, so max-rate can
        // only lower the rate.
        g_object_set(rate_, "drop-only", TRUE, nullptr);
    }
    encoder_ = makeElement(audio ? "opusenc" : "vp8enc");
    GstElement *payloader = makeElement(audio ? "rtpopuspay" : "rtpvp8pay");
    GstElement *caps = makeElement("capsfilter");
    GstCaps *rtpCaps = nullptr;
    if (audio) {
        g_object_set(encoder_, "bitrate", kDefaultAudioBitrate, nullptr);
        g_object_set(payloader, "pt", kOpusPayload, "ssrc", ssrc_, nullptr);
        // Both the stereo marker and a fixed ssrc are needed: without them the gateway answers
        // an inactive line or drops every packet as coming from an unknown source.
        rtpCaps =
            gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                                "OPUS", "payload", G_TYPE_INT, kOpusPayload, "clock-rate", G_TYPE_INT, 48000,
                                "encoding-params", G_TYPE_STRING, "2", "ssrc", G_TYPE_UINT, ssrc_, nullptr);
    } else {
        g_object_set(encoder_, "deadline", static_cast<gint64>(1), "target-bitrate", kDefaultVideoBitrate,
                     "keyframe-max-dist", 60, "cpu-used", 8, "error-resilient", 1, "end-usage", 1, nullptr);
        g_object_set(payloader, "pt", kVp8Payload, "ssrc", ssrc_, "picture-id-mode", 2, nullptr);
        rtpCaps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                                      G_TYPE_STRING, "VP8", "payload", G_TYPE_INT, kVp8Payload, "clock-rate",
                                      G_TYPE_INT, 90000, "ssrc", G_TYPE_UINT, ssrc_, nullptr);
    }
    g_object_set(caps, "caps", rtpCaps, nullptr);
    gst_caps_unref(rtpCaps);

    // resample, entry_ and rate_ are added separately because each is null for one kind, and a
    // null ends gst_bin_add_many's list.
    gst_bin_add_many(GST_BIN(pipeline), valve_, convert, encoder_, payloader, caps, nullptr);
    bool linked = false;
    if (audio) {
        gst_bin_add(GST_BIN(pipeline), resample);
        linked = gst_element_link_many(valve_, convert, resample, encoder_, payloader, caps, nullptr);
    } else {
        gst_bin_add_many(GST_BIN(pipeline), entry_, rate_, nullptr);
        linked = gst_element_link_many(entry_, valve_, convert, rate_, encoder_, payloader, caps, nullptr);
    }
    if (!linked) {
        throw std::runtime_error("could not link the sending branch");
    }
    GstPad *sink = gst_element_request_pad_simple(webrtc, "sink_%u");
    GstPad *src = gst_element_get_static_pad(caps, "src");
    const GstPadLinkReturn ret = gst_pad_link(src, sink);
    gst_object_unref(src);
    if (ret != GST_PAD_LINK_OK) {
        gst_object_unref(sink);
        throw std::runtime_error("could not link the sending branch to webrtcbin");
    }
    // Elements added to a running pipeline stay in NULL until synced; the null entries for each
    // kind are skipped.
    for (GstElement *e : {entry_, valve_, convert, resample, rate_, encoder_, payloader, caps}) {
        if (e) {
            gst_element_sync_state_with_parent(e);
        }
    }
    // The source comes last, once the branch and its webrtcbin link exist.
    attachSource(std::move(track));
    return sink;
}

// Swaps the track: the old listener is removed, and with a null track applyControls closes the
// valve, because active needs a track.
void GstSender::attachSource(MediaStreamTrackPtr track) {
    if (track_ && trackListener_) {
        track_->removeListener(trackListener_);
        trackListener_ = 0;
    }
    track_ = std::move(track);
    if (!track_) {
        applyControls();
        return;
    }
    QPointer<GstSender> self(this);
    // The QPointer lets a track notice that arrives after this sender is deleted do nothing.
    trackListener_ = track_->addListener([self]() {
        if (self) {
            self->applyControls();
        }
    });
    // The valve is set before the source starts: a change of the valve asks upstream to
    // renegotiate, and a sound-server source asked that while its task starts never
    // negotiates and captures nothing for the rest of the call.
    applyControls();
    // Only a track with a source that has not ended gets a capture bin; otherwise the branch stays
    // idle behind the valve.
    if (track_->source() && !track_->isEnded()) {
        GError *error = nullptr;
        const QByteArray description = track_->source()->pipeline.toUtf8();
        source_ = gst_parse_bin_from_description(description.constData(), TRUE, &error);
        if (!source_) {
            const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
            if (error) {
                g_error_free(error);
            }
            throw std::runtime_error(("could not create the capture source: " + message).toStdString());
        }
        gst_bin_add(GST_BIN(pipeline_), source_);
        if (!gst_element_link(source_, sourcePeer())) {
            // gst_bin_remove drops the bin's reference, so a source that fails to link is released
            // before the throw.
            gst_bin_remove(GST_BIN(pipeline_), source_);
            source_ = nullptr;
            throw std::runtime_error("could not link the capture source");
        }
        gst_element_sync_state_with_parent(source_);
    }
}

void GstSender::detachSource() {
    if (!source_) {
        return;
    }
    // The member is cleared first, and the bin is stopped before it is unlinked so no buffer is
    // pushed into an unlinked pad.
    GstElement *old = std::exchange(source_, nullptr);
    gst_element_set_state(old, GST_STATE_NULL);
    gst_element_unlink(old, sourcePeer());
    gst_bin_remove(GST_BIN(pipeline_), old);
}

void GstSender::applyControls() {
    // Nothing can be controlled before build() creates the valve.
    if (!valve_) {
        return;
    }
    // Before the connection is up webrtcbin would hold the buffers and, with them, the
    // source's thread (nothing sent before then could be heard anyway).
    const bool connected = pc_ && pc_->hasConnected();
    // Example: connected, enabled and not ended, but with two encodings both inactive, the valve
    // still closes.
    bool active = connected && track_ && !track_->isEnded() && track_->enabled();
    if (!parameters_.encodings.isEmpty()) {
        bool anyActive = false;
        for (const RtpEncoding &e : parameters_.encodings) {
            anyActive = anyActive || e.active;
        }
        active = active && anyActive;
    }
    setDropping(!active);
    // Only the first active encoding sets the encoder and rate limits; later ones are ignored.
    const RtpEncoding *primary = nullptr;
    for (const RtpEncoding &e : parameters_.encodings) {
        if (e.active) {
            primary = &e;
            break;
        }
    }
    if (primary && primary->maxBitrate && *primary->maxBitrate > 0) {
        if (kind_ == QLatin1String("audio")) {
            // Example: maxBitrate 1000 becomes 4000 and 600000 becomes 510000 for Opus; VP8 takes
            // the value as given.
            g_object_set(encoder_, "bitrate", std::clamp(*primary->maxBitrate, 4000, 510000), nullptr);
        } else {
            g_object_set(encoder_, "target-bitrate", *primary->maxBitrate, nullptr);
        }
    }
    // Frame rates below 1 are ignored; fractions are truncated, so 29.97 becomes 29.
    if (rate_ && primary && primary->maxFramerate && *primary->maxFramerate >= 1) {
        g_object_set(rate_, "max-rate", static_cast<int>(*primary->maxFramerate), nullptr);
    }
}

QCoro::Task<void> GstSender::replaceTrack(MediaStreamTrackPtr track) {
    // The kind is checked before anything is torn down, so a mismatched call leaves the current
    // source running; a null track is allowed.
    if (track && track->kind() != kind_) {
        throw std::runtime_error("replaceTrack: the track's kind does not match the sender");
    }
    detachSource();
    attachSource(std::move(track));
    co_return;
}

QCoro::Task<void> GstSender::setParameters(RtpParameters parameters) {
    // The parameters replace the old ones whole, and applyControls applies them right away.
    parameters_ = std::move(parameters);
    applyControls();
    co_return;
}

void GstSender::setDropping(bool dropping) {
    // Only a change is written: every write sends a renegotiation request upstream.
    if (dropping != dropping_) {
        dropping_ = dropping;
        g_object_set(valve_, "drop", dropping ? TRUE : FALSE, nullptr);
    }
}

// Closes the valve, removes the source and drops the listener, so a later track change cannot
// reopen the valve.
void GstSender::teardown() {
    if (valve_) {
        setDropping(true);
    }
    detachSource();
    if (track_ && trackListener_) {
        track_->removeListener(trackListener_);
        trackListener_ = 0;
    }
}

// ---------------------------------------------------------------------------------------
// GstTransceiver

GstTransceiver::GstTransceiver(GstWebRTCRTPTransceiver *transceiver, QString kind, GstSender *sender, QObject *parent)
    : RtpTransceiver(parent), transceiver_(transceiver), kind_(std::move(kind)), sender_(sender) {}

// Releases the one transceiver reference handed over at construction.
GstTransceiver::~GstTransceiver() {
    if (transceiver_) {
        gst_object_unref(transceiver_);
    }
}

std::optional<QString> GstTransceiver::mid() const {
    gchar *mid = nullptr;
    g_object_get(transceiver_, "mid", &mid, nullptr);
    // nullopt while webrtcbin has not yet set a mid.
    if (!mid) {
        return std::nullopt;
    }
    QString out = QString::fromUtf8(mid);
    g_free(mid);
    return out;
}

TransceiverDirection GstTransceiver::direction() const {
    GstWebRTCRTPTransceiverDirection d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
    g_object_get(transceiver_, "direction", &d, nullptr);
    return fromGst(d);
}

void GstTransceiver::setDirection(TransceiverDirection direction) {
    g_object_set(transceiver_, "direction", toGst(direction), nullptr);
}

QCoro::Task<void> GstTransceiver::stop() {
    // webrtcbin cannot stop a transceiver; it stops sending and receiving instead.
    if (sender_) {
        sender_->teardown();
    }
    // Inactive stops both sending and receiving on this line at the next negotiation.
    setDirection(TransceiverDirection::Inactive);
    co_return;
}

}  // namespace relvane::gst
