#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace relvane {

// An SDP offer or answer: "type" is "offer", "answer" or "pranswer".
struct SessionDescription {
    QString sdp;
    QString type;

    QJsonObject toJson() const { return {{QStringLiteral("sdp"), sdp}, {QStringLiteral("type"), type}}; }
    bool operator==(const SessionDescription &) const = default;
};

// One ICE candidate as the gateway exchanges it; all members absent is the end of candidates.
struct IceCandidate {
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    bool isEndOfCandidates() const { return !candidate && !sdpMid && !sdpMLineIndex; }
    QJsonObject toJson() const;
    bool operator==(const IceCandidate &) const = default;
};

struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
    QJsonObject toJson() const;
};

// Members of a peer connection's configuration as the handle builds it.
struct PeerConnectionConfiguration {
    QList<IceServer> iceServers;
    QString sdpSemantics = QStringLiteral("unified-plan");
    QJsonObject toJson() const;
};

enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, HaveLocalPranswer, HaveRemotePranswer, Closed };
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class DataChannelState { Connecting, Open, Closing, Closed };
enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };

QString toString(SignalingState state);
QString toString(PeerConnectionState state);
QString toString(DataChannelState state);
QString toString(TransceiverDirection direction);

// A message received on a data channel.
struct DataChannelMessage {
    bool isBinary = false;
    QString text;
    QByteArray binary;
    bool operator==(const DataChannelMessage &) const = default;
};

// Options of a data channel, with the gateway data channel's defaults.
struct DataChannelInit {
    bool ordered = true;
    int maxRetransmitTime = -1;
    int maxRetransmits = -1;
    QString protocol = QStringLiteral("janus-protocol");
    bool negotiated = false;
    int id = 0;
};

// One statistics report of the peer connection, under the names the handle reads
// ("bytesSent", "bytesReceived", "kind", "mid", "ssrc", ...).
struct StatsReport {
    QString id;
    QString type;  // "outbound-rtp", "inbound-rtp", ...
    QVariantMap values;
};

// What an offer asks of the other side.
struct OfferOptions {
    bool offerToReceiveAudio = true;
    bool offerToReceiveVideo = false;
};

}  // namespace relvane

Q_DECLARE_METATYPE(relvane::SessionDescription)
Q_DECLARE_METATYPE(relvane::IceCandidate)
Q_DECLARE_METATYPE(relvane::DataChannelMessage)
