#include "relvane/webrtc/peer_connection.h"

namespace relvane {

QList<RtpSender *> PeerConnection::senders() const {
    QList<RtpSender *> out;
    for (RtpTransceiver *t : transceivers()) {
        if (t->sender() && t->sender()->track()) {
            out.append(t->sender());
        }
    }
    return out;
}

}  // namespace relvane
