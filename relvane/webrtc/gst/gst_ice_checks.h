#pragma once

#include <gst/gst.h>

#include <QString>

namespace relvane::gst {

// Whether a remote description says its side has no more candidates: "a=end-of-candidates"
// at session level or in every media section.
bool remoteCandidatesComplete(const QString &sdp);

// Tells webrtcbin's ICE agent, once connected, that the remote side has sent all its
// candidates (for every ICE stream of `webrtc`) and that nothing more is worth waiting for:
// the agent then ends its checks at once, where it would keep its 20 ms check timer running
// for 5 s after the call connected.
void concludeIceChecks(GstElement *webrtc);

}  // namespace relvane::gst
