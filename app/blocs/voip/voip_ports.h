#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "models/call_status/call_status.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/stats/network_quality.h"

// What the call engine reaches outside itself. Each collaborator is an interface so the
// engine's ordering rules can be tested with fakes; the registry wires the real ones.

// The backend's call endpoints.
class CallBackend {
public:
    virtual ~CallBackend() = default;
    // Accepts the ongoing call of the call state for this device: false when the backend
    // says the call can no longer be accepted; other failures are thrown.
    virtual QCoro::Task<bool> acceptCall() = 0;
    virtual QCoro::Task<void> endCall(QString callId, QString deviceId) = 0;
    // The "/getCallStatus" record (GetCallStatus JSON).
    virtual QCoro::Task<QJsonObject> getCallStatus(QString callId) = 0;
    virtual QCoro::Task<void> updateCallStatus(QString callId, CallStatus status) = 0;
    virtual QCoro::Task<void> acknowledgeCallPush(QString callId, QString state) = 0;  // never fails
    virtual QCoro::Task<void> signalClientReadyForRemoteControl(QString callId) = 0;   // never fails
    virtual QCoro::Task<void> rejectRemoteControl(QString callId) = 0;
};

// What the voice connection of one call needs. Token and PIN stay in memory only.
struct VoiceCallParams {
    QString callId;
    QString clientName;
    QString callPin;
    QString token;
    QString endpoint;
};

// A voice set-up that cannot succeed. `userMessageKey` is the translation key of what
// the user is told when the call ends because of it.
class VoiceSetupError : public std::runtime_error {
public:
    VoiceSetupError(const QString &what, QString userMessageKey)
        : std::runtime_error(what.toStdString()), userMessageKey_(std::move(userMessageKey)) {}
    const QString &userMessageKey() const { return userMessageKey_; }

private:
    QString userMessageKey_;
};

// The voice of a call over the gateway's AudioBridge: one gateway session, one AudioBridge
// handle with the microphone, the join of the call's room and its negotiation.
class VoiceConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using AbortCheck = std::function<bool()>;

    // Opens the voice of the call and completes once the room has answered "joined" and the
    // offer was configured. Between steps `shouldAbort` is asked; when it holds, what was
    // opened is released and the set-up returns without error. Throws VoiceSetupError.
    virtual QCoro::Task<void> setup(VoiceCallParams params, AbortCheck shouldAbort) = 0;
    // Leaves the room, releases the handle and closes the session; each step is bounded and
    // never throws.
    virtual QCoro::Task<void> dispose() = 0;
    virtual bool hasBridge() const = 0;
    // A configure with the new mute flag; false when there is no handle.
    virtual QCoro::Task<bool> setMuted(bool muted) = 0;
    // Replaces the microphone track of the audio sender (after a screen share ended).
    virtual QCoro::Task<void> refreshMicrophone() = 0;
    // The network quality of the voice ("audio" in `direction`) on the current handle. The
    // watcher samples only while something is connected to its snapshots; the caller deletes
    // it, and it goes with the handle at the latest. Null while there is no handle.
    virtual relvane::NetworkQualityWatcher *watchNetworkQuality(relvane::RtpStreamDirection direction,
                                                                std::chrono::milliseconds interval,
                                                                relvane::NetworkQualityThresholds thresholds) {
        Q_UNUSED(direction);
        Q_UNUSED(interval);
        Q_UNUSED(thresholds);
        return nullptr;
    }

Q_SIGNALS:
    // A handle was attached or released: watchers of an older one measure nothing more.
    void handleChanged();
    // The gateway's answer was applied (true), or the bridge went away (false).
    void bridgeConnectedChanged(bool connected);
    void participantsChanged(const QMap<QString, relvane::AudioBridgeParticipants> &participants);
    // The peer connection failed: the whole voice connection must be rebuilt.
    void connectionFailed();
    // The gateway is gone (session lost, or the connection stayed down past its bound).
    void gatewayLost(const QString &reason);
};

// The per-call real-time channel "chat:call:<uuid>".
class CallStatusChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Subscribes the call's channel; repeated calls for the same uuid add nothing.
    virtual QCoro::Task<void> open(QString uuid) = 0;
    virtual QCoro::Task<void> close(QString uuid) = 0;
    // Drops the real-time client (sign-out): the next user connects with their own token.
    virtual void reset() = 0;

Q_SIGNALS:
    // A publication's JSON object on the channel of `uuid`.
    void message(const QString &uuid, const QJsonObject &message);
    // A resubscribe did not recover the channel's history: messages may have been missed.
    void historyLost(const QString &uuid);
};

// The incoming-call alert: ringtone, notification and dialog (built by the alert work).
class IncomingCallAlert {
public:
    virtual ~IncomingCallAlert() = default;
    virtual void show(const QString &uuid, const QString &callerName) = 0;
    virtual void dismiss() = 0;
};

namespace relvane {
class JanusSession;
}  // namespace relvane

// What a running screen share shows, so that the agent's coordinates can be mapped onto it.
struct SharedSource {
    enum class Kind { Screen, Window };
    Kind kind = Kind::Screen;
    QRect screenRegion;    // the shared screen on the X root window (Kind::Screen)
    quint64 windowId = 0;  // the shared window (Kind::Window); its geometry is read when needed
};

// The remote-control data channel opened beside a screen share on the call's gateway
// session, and torn down with it (built by the consent work).
class ShareDataChannel {
public:
    virtual ~ShareDataChannel() = default;
    // Attaches the data-channel handle and starts listening; failures are logged, never thrown.
    virtual QCoro::Task<void> setup(relvane::JanusSession &session, QString callId, QString pin) = 0;
    // Bounded, never throws; commands stop running at once.
    virtual QCoro::Task<void> dispose() = 0;
};

// The screen share of a call (built by the screen-share work).
class ScreenShareControl {
public:
    virtual ~ScreenShareControl() = default;
    virtual QCoro::Task<void> toggle(bool reconnect) = 0;
    // Stops the capture and leaves the video rooms; bounded, never throws.
    virtual QCoro::Task<void> dispose() = 0;
    // The source being shared; empty while nothing is shared.
    virtual std::optional<SharedSource> sharedSource() const { return std::nullopt; }
};

// The remote-control consent and its command gate (built by the consent work).
class RemoteControlControl {
public:
    virtual ~RemoteControlControl() = default;
    virtual QCoro::Task<void> requested(QString callId, QString agentName) = 0;
    virtual void canceled(const QString &callId) = 0;
    // Closes the gate at once: no command is replayed after this. `why` completes "closed
    // because ..." in the logs (e.g. "this client ended the call").
    virtual void stop(const QString &why) = 0;
};
