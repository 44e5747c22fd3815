#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/voip/voip_event.h"
#include "blocs/voip/voip_ports.h"
#include "blocs/voip/voip_state.h"
#include "core/hydrated_cubit.h"

class CallCubit;
class CallEndReconciler;
class ConnectivitySource;
class ConnectivityWatch;
class LoggerRepository;

// The call engine: takes a call from the incoming event through ringing, accept or reject,
// the voice connection and the hang-up. Its five events are handled concurrently (a handler
// waiting for the backend or the gateway does not hold back the next event) and ordered by
// the guard flags: one end at a time, an end during an accept stops the accept at its next
// step, an accept or reject that arrives before its call is kept for it, and a late event
// of an old call never resets a newer one. Every step of a set-up also checks the call's
// generation, so a set-up overtaken by a hang-up or reject stops and leaves nothing open.
//
// Persisted under "VoipCubit": the stored form is always an empty object and a restore
// always starts idle; `handleVoipSetup` then reconciles the persisted call-screen state.
class VoipCubit : public HydratedCubit<VoipState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("VoipCubit");
    using Millis = std::chrono::milliseconds;

    struct Timing {
        // The desktop's call-action relay finds no receiver and answers after about this long;
        // the end handler waits for it before the ended phase.
        Millis relayWait{2000};
        Millis readyResend{2000};    // second ready-for-remote-control signal
        Millis rebuildDelay{2000};   // pause before a voice rebuild joins again
        Millis setupCap{20000};      // a whole voice set-up, gateway unreachable included
        Millis signOutEndCap{5000};  // "/endCall" at sign-out, while the tokens are valid
        Millis reconcileInterval{10000};
        int reconcileAttempts = 6;
    };

    // What the engine reaches outside itself. Absent optional parts leave their step inert.
    struct Services {
        CallCubit *callCubit = nullptr;  // required by every call operation
        CallBackend *backend = nullptr;  // required by every call operation
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<bool()> isLoggedIn;
        LoggerRepository *logger = nullptr;
        VoiceConnection *voice = nullptr;
        CallStatusChannel *channel = nullptr;
        IncomingCallAlert *alert = nullptr;
        ScreenShareControl *screenShare = nullptr;
        RemoteControlControl *remoteControl = nullptr;
        std::function<QString()> currentPath;              // the router's location
        std::function<void(const QString &)> go;           // the router's go
        std::function<void(const QString &key)> tellUser;  // an error message (translation key)
        std::function<QString(const QString &key)> translate;
        std::shared_ptr<ConnectivitySource> connectivity;
    };

    explicit VoipCubit(QObject *parent = nullptr);
    explicit VoipCubit(Services services, QObject *parent = nullptr);
    VoipCubit(Services services, Timing timing, QObject *parent = nullptr);
    ~VoipCubit() override;

    // Queues the event; its handler starts on the next turn of the event loop.
    void add(const VoipEvent &event);

    // Start-up: clears a stale persisted call state and starts mirroring the ringing status.
    QCoro::Task<void> handleVoipSetup();

    // Whether the backend reports the call as over ("Hangup", "Rejected", "Finished").
    // A failed question answers false, so an outage never hides a live call.
    QCoro::Task<bool> isCallFinished(QString uuid);

    // Voice operations of the ongoing call.
    QCoro::Task<void> muteCall(QString uuid, bool muted);
    void toggleSpeaker(const QString &uuid, bool on);
    QCoro::Task<void> reconnectCallFromScratch();
    // The screen-share button (no share exists yet: the collaborator decides).
    QCoro::Task<void> toggleScreenSharing();

    // The backend side of an ending; also tears the media down for a local end (see the
    // end handler for who passes what).
    QCoro::Task<QString> endIncomingCall(QString uuid, bool isLocal, bool notifyBackend, bool awaitBackend = true,
                                         bool tearDownMedia = true);
    QCoro::Task<void> endCallOnBackend(QString uuid);

    // Sign-out: a running call is ended on the backend while the tokens still work, then
    // locally, and the per-call real-time client is dropped.
    QCoro::Task<void> endCallForSignOut();

    // The per-call channel's publications and its lost history.
    QCoro::Task<void> handleCallChannelMessage(QString uuid, QJsonObject message);
    // Asks the backend and ends the call when it is already over. Called when a
    // resubscribe of the per-call channel could not recover the messages it missed.
    QCoro::Task<void> handleCallChannelHistoryLost(QString uuid);

    // The voice's network quality on the call's AudioBridge handle (see VoiceConnection):
    // null without a handle; after `voiceHandleChanged` a watcher measures nothing more.
    relvane::NetworkQualityWatcher *watchVoiceQuality(relvane::RtpStreamDirection direction, Millis interval,
                                                      relvane::NetworkQualityThresholds thresholds);

    // Starts and stops the connectivity watch (the root widget's lifetime).
    QCoro::Task<void> initConnectivity();
    void disposeConnectivity();

    // Deletes the persisted state (the phase in memory stays).
    QCoro::Task<void> clearStorage();

    // Cancels the reconcilers, then closes the state holder.
    void close() override;

    // Inspection for the call screens and tests.
    bool isTeardownInFlight() const { return teardownInFlight_; }
    bool isCallEndInProgress() const { return callEndInProgress_; }
    std::optional<QString> pendingAcceptForUuid() const { return pendingAcceptForUuid_; }
    std::optional<QString> pendingRejectForUuid() const { return pendingRejectForUuid_; }
    bool hasReconcilerFor(const QString &uuid) const;

    std::optional<VoipState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const VoipState &) const override { return {}; }

Q_SIGNALS:
    // A handler failed with an error it did not handle (logged as well).
    void handlerFailed(const QString &what);
    // The voice's handle was attached or released.
    void voiceHandleChanged();

private:
    QCoro::Task<void> dispatch(VoipEvent event);
    QCoro::Task<void> onIncomingCall(AppCallData callData);
    QCoro::Task<void> onAcceptCall();
    QCoro::Task<void> onRejectCall();
    QCoro::Task<void> onCallConnected();
    QCoro::Task<void> onCallEnded(VoipEvents::CallEnded event);

    QCoro::Task<bool> markCallAsAnswered(QString uuid);
    // Set-up of the voice, single flight; throws VoiceSetupError.
    QCoro::Task<void> setupAudioBridge(VoiceCallParams params, quint64 generation);
    QCoro::Task<void> runAudioBridgeSetup(VoiceCallParams params, quint64 generation);
    QCoro::Task<void> disposeAudioBridge();
    QCoro::Task<void> disposeScreenShare();
    QCoro::Task<void> initializeCallEvents(QString uuid);
    QCoro::Task<void> disposeCallEvents(QString uuid);
    QCoro::Task<void> updateBackendCallStatus(QString uuid, CallStatus status);
    QCoro::Task<void> sendReadyForRemoteControl(QString uuid);
    QCoro::Task<void> waitFor(Millis duration);

    void onCallStateChanged();
    void onConnectivityChanged(bool hasCallTransport);
    void onVoiceFailed(const QString &reason);
    QCoro::Task<void> rebuildAfterFailure(QString reason);
    // Ends the live call as this client's own hang-up, telling the user why.
    void endLocallyWithMessage(const QString &uuid, const QString &messageKey, bool notifyBackend,
                               bool reconcile = true);

    void updateOngoingCall(CallStatus status, const std::optional<AppCallData> &data = std::nullopt);
    void resetCallState();
    bool teardownGuard() const { return callEndInProgress_ || teardownInFlight_; }
    bool shouldAbortCallWork(const QString &uuid) const;
    bool shouldAbortCallWork(const QString &uuid, quint64 generation) const;
    std::optional<AppCallData> liveCall() const { return state().callState.liveCall(); }
    std::optional<AppCallData> ongoingCall() const;
    void log(const QString &message) const;
    void logError(const QString &message, const QString &tag) const;

    Services services_;
    Timing timing_;
    CallEndReconciler *reconciler_ = nullptr;
    ConnectivityWatch *connectivityWatch_ = nullptr;

    std::optional<QString> pendingAcceptForUuid_;
    std::optional<QString> pendingRejectForUuid_;
    bool teardownInFlight_ = false;
    bool callEndInProgress_ = false;
    std::optional<QString> acceptingCallId_;
    // Bumped whenever a call starts ringing or stops (end, reject): work started for an
    // older generation stops at its next step.
    quint64 generation_ = 0;
    bool statusMirroring_ = false;
    std::optional<AppCallData> lastMirroredRinging_;

    struct SetupFlight;
    std::shared_ptr<SetupFlight> audioBridgeSetup_;
    bool audioBridgeReconnecting_ = false;
};
