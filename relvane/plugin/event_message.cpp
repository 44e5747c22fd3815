/*
 * Builds the text forms of EventMessage and RemoteTrack for logging. The message passes through
 * redacted and the SDP through redactSdp before they are embedded.
 */
#include "relvane/plugin/event_message.h"

#include "relvane/core/janus_logger.h"

namespace relvane {

QString EventMessage::toString() const {
    const QString jsepText =
        jsep ? QStringLiteral("{type: %1, sdp: %2}").arg(jsep->type, redactSdp(jsep->sdp)) : QStringLiteral("null");
    return QStringLiteral("EventMessage{event: %1, jsep: %2}").arg(redacted(event), jsepText);
}

// A missing stream, track or mid is printed as null.
QString RemoteTrack::toString() const {
    return QStringLiteral("RemoteTrack{stream: %1, track: %2, mid: %3, flowing: %4}")
        .arg(stream ? stream->id() : QStringLiteral("null"), track ? track->toString() : QStringLiteral("null"),
             mid.value_or(QStringLiteral("null")), flowing ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace relvane
