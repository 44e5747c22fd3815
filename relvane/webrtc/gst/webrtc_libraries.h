#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <nice/agent.h>

namespace relvane::gst {

// GStreamer's WebRTC, SDP and ICE libraries, opened when the first peer connection is made.
// They and the 30-odd libraries they pull in (TLS, HTTP, XML, UPnP) cost several MiB and a
// noticeable part of start-up; most sessions never place a call, so the program does not
// link them and reaches them only through this table.
class WebRtcLibraries {
public:
    // Opens the libraries on the first call (any thread); throws std::runtime_error naming
    // what is missing. Later calls return the same table.
    static const WebRtcLibraries &instance();

    decltype(&::gst_sdp_message_new) sdpMessageNew = nullptr;
    decltype(&::gst_sdp_message_free) sdpMessageFree = nullptr;
    decltype(&::gst_sdp_message_parse_buffer) sdpMessageParseBuffer = nullptr;
    decltype(&::gst_sdp_message_as_text) sdpMessageAsText = nullptr;
    decltype(&::gst_webrtc_session_description_new) sessionDescriptionNew = nullptr;
    decltype(&::gst_webrtc_session_description_free) sessionDescriptionFree = nullptr;
    decltype(&::gst_webrtc_session_description_get_type) sessionDescriptionType = nullptr;
    decltype(&::gst_webrtc_data_channel_get_type) dataChannelType = nullptr;
    decltype(&::gst_webrtc_data_channel_send_string) dataChannelSendString = nullptr;
    decltype(&::gst_webrtc_data_channel_close) dataChannelClose = nullptr;
    decltype(&::gst_webrtc_stats_type_get_type) statsTypeType = nullptr;
    decltype(&::nice_agent_peer_candidate_gathering_done) niceAgentPeerCandidateGatheringDone = nullptr;

    // The checked cast GST_WEBRTC_DATA_CHANNEL() makes, through the table.
    GstWebRTCDataChannel *asDataChannel(gpointer object) const {
        return G_TYPE_CHECK_INSTANCE_CAST(object, dataChannelType(), GstWebRTCDataChannel);
    }

private:
    WebRtcLibraries();
};

}  // namespace relvane::gst
