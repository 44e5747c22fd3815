#pragma once

#include <gst/gst.h>

#include <QList>

#include "relvane/webrtc/webrtc_types.h"

namespace relvane::gst {

// webrtcbin's statistics structure as reports under the names the handles read:
// "outbound-rtp" with "bytesSent", "inbound-rtp" with "bytesReceived", each with "kind",
// "ssrc" and, where known, "mid".
QList<StatsReport> statsFromStructure(const GstStructure *stats);

}  // namespace relvane::gst
