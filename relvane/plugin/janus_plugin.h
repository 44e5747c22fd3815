#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "relvane/events/janus_event.h"
#include "relvane/events/typed_event_rules.h"
#include "relvane/plugin/event_message.h"
#include "relvane/stats/network_quality.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane {

class JanusClient;
class JanusSession;
class JanusTransport;

// One attached plugin handle: its gateway handle id, the peer connection that carries its
// media and data, and the six streams on which it publishes what the gateway and the peer
// connection report.
class JanusPlugin : public QObject {
    Q_OBJECT
public:
    JanusPlugin(JanusClient *context, PluginKind kind, JanusSession *session, JanusTransport *transport,
                QObject *parent = nullptr);
    ~JanusPlugin() override;

    std::optional<qint64> handleId() const { return handleId_; }
    void setHandleId(std::optional<qint64> id) { handleId_ = id; }
    PluginKind kind() const { return kind_; }
    QString pluginId() const { return pluginIdOf(kind_); }
    bool isPluginInitialized() const { return isPluginInitialized_; }
    bool isDisposed() const { return disposed_; }
    JanusWebRTCHandle &webRTCHandle() { return webRTCHandle_; }
    const std::optional<PeerConnectionConfiguration> &peerConnectionConfiguration() const { return pcConfig_; }
    PeerConnection *peerConnection() const { return webRTCHandle_.peerConnection; }
    std::shared_ptr<JanusStreamStats> mediaStats() const { return mediaStats_; }
    JanusSession *session() const;

    // Once per handle (run by attach): peer connection, streams, the transport subscription.
    void init();
    // Typed events of the kinds that have them (run by attach); once per handle.
    void onCreate();

    // A plugin message; completes with the reply (the acknowledgement of asynchronous
    // requests), or nothing when it could not be sent or answered.
    QCoro::Task<std::optional<QJsonObject>> send(QJsonObject body,
                                                 std::optional<SessionDescription> jsep = std::nullopt);
    QCoro::Task<SessionDescription> createOffer(bool audioRecv);
    QCoro::Task<SessionDescription> createAnswer();
    QCoro::Task<void> handleRemoteJsep(std::optional<SessionDescription> jsep);

    void initDataChannel();
    void sendData(const QString &text);

    // Captures user media, or a desktop source chosen through the client's screen-source
    // chooser in `desktopCaptureContext`, and adds its tracks to the peer connection.
    // Completes with the local stream, or nothing (no peer connection, picker cancelled).
    QCoro::Task<MediaStreamPtr> initializeMediaDevices(QJsonObject mediaConstraints,
                                                       bool useDisplayMediaDevices = false,
                                                       QObject *desktopCaptureContext = nullptr,
                                                       QList<RtpEncoding> simulcastSendEncodings = {});

    virtual QCoro::Task<void> hangup(bool disposeStream = true);
    QCoro::Task<void> dispose(bool runStopAllTracks = true, bool runStopTransReciever = true);

    NetworkQualityWatcher *watchNetworkQuality(RtpStreamDirection direction, const QString &kind, Millis interval,
                                               NetworkQualityThresholds thresholds);

Q_SIGNALS:
    void handleMessages(const relvane::EventMessage &message);
    // The typed events; plugin errors arrive on the error side of the same stream.
    void typedEvents(const relvane::TypedEvent &event);
    void typedEventsError(const relvane::JanusError &error);
    void remoteTracks(const relvane::RemoteTrack &track);
    void renegotiationRequests(bool needed);
    void dataChannelStates(relvane::DataChannelState state);
    void dataChannelMessages(const relvane::DataChannelMessage &message);

protected:
    // Adds the client's "token" member when it has one.
    void addToken(QJsonObject &request) const;
    JanusClient *context() const { return context_; }
    JanusTransport *transport() const;
    // Plugin request bodies with their room as text when the client uses string ids.
    QJsonObject withRoomAsText(QJsonObject body) const;

private:
    void onTransportMessage(const QJsonObject &message);
    void onLocalCandidate(const IceCandidate &candidate);
    void onTrack(const TrackEvent &event);
    void trickle(QJsonObject candidate);
    QCoro::Task<void> sendTrickle(QJsonObject candidate);
    QCoro::Task<void> addRemoteCandidate(IceCandidate candidate);
    void adoptDataChannel(DataChannel *channel);
    void disposeLocalStream();

    JanusClient *context_;
    PluginKind kind_;
    QPointer<JanusSession> session_;
    QPointer<JanusTransport> transport_;
    std::optional<qint64> handleId_;
    bool isPluginInitialized_ = false;
    bool typedEventsCreated_ = false;
    bool disposed_ = false;
    JanusWebRTCHandle webRTCHandle_;
    std::optional<PeerConnectionConfiguration> pcConfig_;
    QMetaObject::Connection transportSubscription_;
    std::shared_ptr<JanusStreamStats> mediaStats_;
};

}  // namespace relvane
