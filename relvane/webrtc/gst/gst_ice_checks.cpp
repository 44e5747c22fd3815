/*
 * Two helpers that stop webrtcbin's ICE checks early. remoteCandidatesComplete scans SDP text for
 * end-of-candidates markers. concludeIceChecks goes from webrtcbin to its GstWebRTCICE and then to
 * the libnice agent, and collects the libnice stream id behind every transceiver. It shortens the
 * agent's idle time-out and then marks peer gathering done for each stream. Each object fetched
 * with g_object_get is released before return.
 */
#include "relvane/webrtc/gst/gst_ice_checks.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

#include <QRegularExpression>
#include <QSet>

#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

namespace relvane::gst {

// Example: "a=end-of-candidates" before the first "m=" sets sessionDone, giving true; with two
// media sections where only the first has it, sectionsDone is 1 of 2, giving false; SDP with no
// "m=" line is always false.
bool remoteCandidatesComplete(const QString &sdp) {
    bool inMedia = false;
    bool sessionDone = false;
    int sections = 0;
    int sectionsDone = 0;
    bool sectionDone = false;
    // Splitting on \r?\n accepts both CRLF and LF line endings.
    for (const QString &line : sdp.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        if (line.startsWith(QLatin1String("m="))) {
            // A media section is counted only when it is closed, by the next "m=" line here or by
            // the end of the text below.
            if (inMedia && sectionDone) {
                ++sectionsDone;
            }
            inMedia = true;
            sectionDone = false;
            ++sections;
        } else if (line.trimmed() == QLatin1String("a=end-of-candidates")) {
            (inMedia ? sectionDone : sessionDone) = true;
        }
    }
    // Closes the last media section, which no following "m=" line ends.
    if (inMedia && sectionDone) {
        ++sectionsDone;
    }
    // A session-level marker covers every section; otherwise each section needs its own.
    return sections > 0 && (sessionDone || sectionsDone == sections);
}

namespace {

// Passed to the libnice "idle-timeout" property, which is in milliseconds.
constexpr guint kConcludedIdleMs = 100;

// The libnice stream id behind a transceiver's ICE transport, 0 when there is none.
guint iceStreamOf(GstWebRTCRTPTransceiver *transceiver) {
    guint id = 0;
    GstWebRTCRTPReceiver *receiver = nullptr;
    g_object_get(transceiver, "receiver", &receiver, nullptr);
    if (!receiver) {
        return 0;
    }
    GstWebRTCDTLSTransport *dtls = nullptr;
    g_object_get(receiver, "transport", &dtls, nullptr);
    if (dtls) {
        GstWebRTCICETransport *ice = nullptr;
        g_object_get(dtls, "transport", &ice, nullptr);
        // The ICE transport and its stream are probed for the properties first; when either lacks
        // them the id stays 0 and the transceiver is skipped by the caller.
        if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "stream")) {
            GObject *stream = nullptr;
            g_object_get(ice, "stream", &stream, nullptr);
            if (stream && g_object_class_find_property(G_OBJECT_GET_CLASS(stream), "stream-id")) {
                g_object_get(stream, "stream-id", &id, nullptr);
            }
            if (stream) {
                g_object_unref(stream);
            }
        }
        if (ice) {
            gst_object_unref(ice);
        }
        gst_object_unref(dtls);
    }
    // Every object taken from g_object_get along the chain (stream, ice, dtls, receiver) holds a
    // reference that is dropped here or above.
    gst_object_unref(receiver);
    return id;
}

}  // namespace

void concludeIceChecks(GstElement *webrtc) {
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        return;
    }
    NiceAgent *agent = nullptr;
    // The libnice agent is reached only if the GstWebRTCICE exposes an "agent" property; without
    // it nothing is changed.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        g_object_get(ice, "agent", &agent, nullptr);
    }
    gst_object_unref(ice);
    if (!agent) {
        return;
    }
    QSet<guint> streams;
    GArray *transceivers = nullptr;
    // The action signal returns a new GArray of transceiver pointers, unreferenced below once the
    // ids are read.
    g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
    if (transceivers) {
        for (guint i = 0; i < transceivers->len; ++i) {
            // Zero means no stream, and the set makes sure that a stream shared by several
            // transceivers is reported only once.
            if (const guint id = iceStreamOf(g_array_index(transceivers, GstWebRTCRTPTransceiver *, i))) {
                streams.insert(id);
            }
        }
        g_array_unref(transceivers);
    }
    // Nothing is left to wait for: without this the agent waits its idle time-out (5 s)
    // with the check timer running before it stops.
    g_object_set(agent, "idle-timeout", kConcludedIdleMs, nullptr);
    // Tells libnice that the peer has sent every candidate for this stream.
    for (const guint id : streams) {
        WebRtcLibraries::instance().niceAgentPeerCandidateGatheringDone(agent, id);
    }
    g_object_unref(agent);
}

}  // namespace relvane::gst
