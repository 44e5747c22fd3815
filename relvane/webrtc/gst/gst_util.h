/*
 * Small adapters between this program's WebRTC types and GStreamer's: transceiver directions
 * converted both ways, and element creation that throws instead of returning null.
 */
#pragma once

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <stdexcept>
#include <string>

#include "relvane/webrtc/webrtc_types.h"

namespace relvane::gst {

// A value outside the enum falls out of the switch and maps to send-and-receive.
inline GstWebRTCRTPTransceiverDirection toGst(TransceiverDirection d) {
    switch (d) {
        case TransceiverDirection::SendRecv:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        case TransceiverDirection::SendOnly:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
        case TransceiverDirection::RecvOnly:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
        case TransceiverDirection::Inactive:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    }
    return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
}

// Every GStreamer direction not listed, including the "none" value, maps to SendRecv, so a round
// trip through toGst is exact only for the four shared directions.
inline TransceiverDirection fromGst(GstWebRTCRTPTransceiverDirection d) {
    switch (d) {
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY:
            return TransceiverDirection::SendOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY:
            return TransceiverDirection::RecvOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE:
            return TransceiverDirection::Inactive;
        default:
            return TransceiverDirection::SendRecv;
    }
}

// Throws std::runtime_error naming the factory when no element can be made, for example when the
// plugin providing it is absent; on success the caller owns the returned floating reference.
inline GstElement *makeElement(const char *factory, const char *name = nullptr) {
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e) {
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    }
    return e;
}

}  // namespace relvane::gst
