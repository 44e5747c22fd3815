#include "relvane/webrtc/webrtc_types.h"

#include <QJsonArray>

namespace relvane {

QJsonObject IceCandidate::toJson() const {
    QJsonObject out;
    if (isEndOfCandidates()) {
        out.insert(QStringLiteral("completed"), true);
        return out;
    }
    out.insert(QStringLiteral("candidate"), candidate ? QJsonValue(*candidate) : QJsonValue());
    out.insert(QStringLiteral("sdpMid"), sdpMid ? QJsonValue(*sdpMid) : QJsonValue());
    out.insert(QStringLiteral("sdpMLineIndex"), sdpMLineIndex ? QJsonValue(*sdpMLineIndex) : QJsonValue());
    return out;
}

QJsonObject IceServer::toJson() const {
    QJsonObject out{{QStringLiteral("urls"), QJsonArray::fromStringList(urls)}};
    if (!username.isEmpty()) {
        out.insert(QStringLiteral("username"), username);
    }
    if (!credential.isEmpty()) {
        out.insert(QStringLiteral("credential"), credential);
    }
    return out;
}

QJsonObject PeerConnectionConfiguration::toJson() const {
    QJsonArray servers;
    for (const IceServer &server : iceServers) {
        servers.append(server.toJson());
    }
    return {{QStringLiteral("iceServers"), servers}, {QStringLiteral("sdpSemantics"), sdpSemantics}};
}

QString toString(SignalingState state) {
    switch (state) {
        case SignalingState::Stable:
            return QStringLiteral("stable");
        case SignalingState::HaveLocalOffer:
            return QStringLiteral("have-local-offer");
        case SignalingState::HaveRemoteOffer:
            return QStringLiteral("have-remote-offer");
        case SignalingState::HaveLocalPranswer:
            return QStringLiteral("have-local-pranswer");
        case SignalingState::HaveRemotePranswer:
            return QStringLiteral("have-remote-pranswer");
        case SignalingState::Closed:
            return QStringLiteral("closed");
    }
    return QString();
}

QString toString(PeerConnectionState state) {
    switch (state) {
        case PeerConnectionState::New:
            return QStringLiteral("new");
        case PeerConnectionState::Connecting:
            return QStringLiteral("connecting");
        case PeerConnectionState::Connected:
            return QStringLiteral("connected");
        case PeerConnectionState::Disconnected:
            return QStringLiteral("disconnected");
        case PeerConnectionState::Failed:
            return QStringLiteral("failed");
        case PeerConnectionState::Closed:
            return QStringLiteral("closed");
    }
    return QString();
}

QString toString(DataChannelState state) {
    switch (state) {
        case DataChannelState::Connecting:
            return QStringLiteral("connecting");
        case DataChannelState::Open:
            return QStringLiteral("open");
        case DataChannelState::Closing:
            return QStringLiteral("closing");
        case DataChannelState::Closed:
            return QStringLiteral("closed");
    }
    return QString();
}

QString toString(TransceiverDirection direction) {
    switch (direction) {
        case TransceiverDirection::SendRecv:
            return QStringLiteral("sendrecv");
        case TransceiverDirection::SendOnly:
            return QStringLiteral("sendonly");
        case TransceiverDirection::RecvOnly:
            return QStringLiteral("recvonly");
        case TransceiverDirection::Inactive:
            return QStringLiteral("inactive");
    }
    return QString();
}

}  // namespace relvane
