/*
 * Loads the SDP, WebRTC and ICE libraries at run time and fills the function-pointer table from
 * them. The constructor opens all three libraries before resolving any symbol. Every failure
 * throws std::runtime_error naming the library or symbol, so no half-filled table is ever
 * returned.
 */
#include "relvane/webrtc/gst/webrtc_libraries.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace relvane::gst {
namespace {

// RTLD_NOW resolves the library's own references at once, so a broken install fails here rather
// than at the first call. RTLD_LOCAL keeps its symbols out of the global scope, which is why they
// are reached only through dlsym.
void *open(const char *soname) {
    // Never closed: GStreamer's webrtcbin links the same libraries once it is loaded.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, hence the fallback text.
        const char *why = dlerror();
        throw std::runtime_error(std::string("the WebRTC library ") + soname +
                                 " could not be opened: " + (why ? why : "unknown error") +
                                 " (install gstreamer1.0-plugins-bad and gstreamer1.0-nice)");
    }
    return handle;
}

// Casts dlsym's result to the slot's exact function-pointer type, deduced from the member's
// decltype, and throws when the symbol is absent. Since the constructor resolves each of the
// twelve members, none stays null once construction succeeds.
template <typename Function>
void resolve(void *library, const char *name, Function &slot) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (!slot) {
        throw std::runtime_error(std::string("the WebRTC libraries lack ") + name);
    }
}

}  // namespace

const WebRtcLibraries &WebRtcLibraries::instance() {
    // A failed open throws out of the initialiser, so the next call tries again.
    static const WebRtcLibraries libraries;
    return libraries;
}

WebRtcLibraries::WebRtcLibraries() {
    void *sdp = open("libgstsdp-1.0.so.0");
    void *webrtc = open("libgstwebrtc-1.0.so.0");
    void *nice = open("libnice.so.10");
    resolve(sdp, "gst_sdp_message_new", sdpMessageNew);
    resolve(sdp, "gst_sdp_message_free", sdpMessageFree);
    resolve(sdp, "gst_sdp_message_parse_buffer", sdpMessageParseBuffer);
    resolve(sdp, "gst_sdp_message_as_text", sdpMessageAsText);
    resolve(webrtc, "gst_webrtc_session_description_new", sessionDescriptionNew);
    resolve(webrtc, "gst_webrtc_session_description_free", sessionDescriptionFree);
    resolve(webrtc, "gst_webrtc_session_description_get_type", sessionDescriptionType);
    resolve(webrtc, "gst_webrtc_data_channel_get_type", dataChannelType);
    resolve(webrtc, "gst_webrtc_data_channel_send_string", dataChannelSendString);
    resolve(webrtc, "gst_webrtc_data_channel_close", dataChannelClose);
    resolve(webrtc, "gst_webrtc_stats_type_get_type", statsTypeType);
    resolve(nice, "nice_agent_peer_candidate_gathering_done", niceAgentPeerCandidateGatheringDone);
}

}  // namespace relvane::gst
