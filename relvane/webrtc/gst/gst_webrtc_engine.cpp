/*
 * Checks the GStreamer installation and hands out webrtcbin-based peer connections. Construction
 * only logs missing elements, so the program can start without them. Creating a peer connection
 * first opens the lazily loaded WebRTC libraries, then throws while any required element is
 * absent.
 */
#include "relvane/webrtc/gst/gst_webrtc_engine.h"

#include <stdexcept>

#include "relvane/core/janus_logger.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

namespace relvane::gst {

// Initialises GStreamer only if nothing has done so already.
GstWebRtcEngine::GstWebRtcEngine(IceSettings ice, PlayoutSettings playout, CaptureSettings capture)
    : ice_(std::move(ice)), playout_(std::move(playout)), devices_(std::move(capture)) {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    const QStringList missing = missingElements();
    if (!missing.isEmpty()) {
        JanusLogger::instance().severe(
            QStringLiteral("GStreamer elements missing: ") + missing.join(QStringLiteral(", ")) +
            QStringLiteral(" (install gstreamer1.0-plugins-base/good/bad and gstreamer1.0-nice)"));
    }
}

// Static and self-initialising, so it can run before any engine exists. gst_element_factory_find
// returns a referenced factory, which is released at once because only its presence matters.
QStringList GstWebRtcEngine::missingElements() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    QStringList missing;
    for (const char *name : {"webrtcbin", "nicesrc", "dtlssrtpenc", "sctpenc", "opusenc", "opusdec", "rtpopuspay",
                             "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay", "rtpvp8depay", "valve", "videorate",
                             "audioconvert", "audioresample", "videoconvert", "queue", "capsfilter"}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory) {
            missing.append(QString::fromLatin1(name));
        } else {
            gst_object_unref(factory);
        }
    }
    return missing;
}

PeerConnection *GstWebRtcEngine::createPeerConnection(const PeerConnectionConfiguration &configuration,
                                                      QObject *parent) {
    // The library table is loaded before the element check, so a missing library fails with its
    // own exception.
    WebRtcLibraries::instance();  // opens them on the first call, or says which is missing
    if (!missingElements().isEmpty()) {
        throw std::runtime_error(
            ("GStreamer elements missing: " + missingElements().join(QStringLiteral(", "))).toStdString());
    }
    // Capture settings stay with the engine's MediaDevices; only the ICE and playout settings go
    // to the connection.
    return new GstPeerConnection(configuration, ice_, playout_, parent);
}

}  // namespace relvane::gst

namespace relvane {

// Uses default playout and capture settings.
std::shared_ptr<WebRtcEngine> WebRtcEngine::createDefault(IceSettings ice) {
    return std::make_shared<gst::GstWebRtcEngine>(std::move(ice));
}

}  // namespace relvane
