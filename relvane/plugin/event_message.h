#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QPointer>

#include <optional>

#include "relvane/webrtc/media.h"
#include "relvane/webrtc/peer_connection.h"
#include "relvane/webrtc/webrtc_types.h"

namespace relvane {

// A gateway message addressed to a handle, with the session description it carried.
struct EventMessage {
    QJsonObject event;
    std::optional<SessionDescription> jsep;

    QString toString() const;
    bool operator==(const EventMessage &) const = default;
};

// A remote media track and whether media is flowing on it.
struct RemoteTrack {
    MediaStreamPtr stream;
    MediaStreamTrackPtr track;
    std::optional<QString> mid;
    bool flowing = false;

    QString toString() const;
    bool operator==(const RemoteTrack &) const = default;
};

// The peer connection of a handle and its companions.
struct JanusWebRTCHandle {
    MediaStreamPtr remoteStream;  // never filled: remote media arrives as tracks
    MediaStreamPtr localStream;
    QPointer<PeerConnection> peerConnection;
    QMap<QString, QPointer<DataChannel>> dataChannel;
};

}  // namespace relvane

Q_DECLARE_METATYPE(relvane::EventMessage)
Q_DECLARE_METATYPE(relvane::RemoteTrack)
